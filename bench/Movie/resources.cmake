# The key-frame service on a key-frame file of 200 layers of 1 000 frames, against the loader filling the
# record alone; compiles and releases of movie resources naming the file.
eh_bench(bench_movie_key_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_frames_bench.cpp
         DEPS eh_game eh_movie eh_resources eh_metadata eh_services eh_win32_file_system eh_win32_unicode_system
              eh_platform)
target_compile_definitions(bench_movie_key_frames PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
