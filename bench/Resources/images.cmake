# Compiling a combined image into the Direct3D 9 render system's texture against decoding, interleaving and
# copying by hand; compiling an animation of compiled frames against taking the same references by name.
eh_bench(image_resource_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_resource_bench.cpp
         DEPS eh_game eh_resources eh_services eh_codecs eh_dx9_render_system eh_win32_file_system
              eh_win32_unicode_system eh_platform)
target_compile_definitions(image_resource_bench PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
