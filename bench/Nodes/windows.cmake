# 1 000 nine-part windows whose client sizes change every frame, updated and rendered, against the same
# vertices written by hand and the same quads handed to the render service.
eh_bench(bench_nodes_windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp
         DEPS eh_game eh_nodes eh_resources eh_services eh_codecs eh_dx9_render_system eh_win32_file_system
              eh_win32_unicode_system eh_platform OpenGL::GL)
target_compile_definitions(bench_nodes_windows PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
