# One update of a playing movie of 200 image layers against the same key frames applied to 200 sprites
# from a plain vector, with the allocations of the movie's steady frames.
eh_bench(bench_movie_playback SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_playback_bench.cpp
         DEPS eh_game eh_movie eh_nodes eh_resources eh_metadata eh_services eh_codecs eh_dx9_render_system
              eh_win32_file_system eh_win32_unicode_system eh_platform)
target_compile_definitions(bench_movie_playback PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
