# 1 000 playing frame animations updated at 16 ms steps against plain sprites whose images a loop swaps at
# the same moments.
eh_bench(bench_nodes_animations SOURCES ${CMAKE_CURRENT_LIST_DIR}/animation_bench.cpp
         DEPS eh_game eh_nodes eh_resources eh_services eh_codecs eh_dx9_render_system eh_win32_file_system
              eh_win32_unicode_system eh_platform)
target_compile_definitions(bench_nodes_animations PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
