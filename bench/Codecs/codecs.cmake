# Image decoding through the codec service into locked render-system images against each library's plain
# decode of the same bytes.
eh_bench(bench_image_codecs SOURCES ${CMAKE_CURRENT_LIST_DIR}/codecs_bench.cpp
         DEPS eh_codecs eh_dx9_render_system eh_kernel ZLIB::ZLIB)
target_compile_definitions(bench_image_codecs PRIVATE ENGINEHOST_TOOLS="${PROJECT_SOURCE_DIR}/tools")
