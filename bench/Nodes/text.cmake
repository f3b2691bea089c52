# Laying out a wrapped paragraph against one line of the whole text; drawing an unchanged text field
# against handing the render service the same vertex arrays.
eh_bench(bench_nodes_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_field_bench.cpp
         DEPS eh_game eh_nodes eh_resources eh_services eh_codecs eh_dx9_render_system eh_win32_file_system
              eh_win32_unicode_system eh_platform)
target_compile_definitions(bench_nodes_text PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
