# A video node showing a 1280 x 720 pattern video at 30 frames a second (read, lock, fill, unlock, draw),
# against the decoder's read and fill into memory alone.
eh_bench(bench_movie_video SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_bench.cpp
         DEPS eh_game eh_movie eh_nodes eh_resources eh_services eh_codecs eh_dx9_render_system
              eh_win32_file_system eh_win32_unicode_system eh_platform OpenGL::GL)
target_include_directories(bench_movie_video PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_movie_video PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
