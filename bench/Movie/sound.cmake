# Play and stop of 256 sound emitters a frame against the same calls on the sound service directly.
eh_bench(bench_movie_sound_emitters SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_emitter_bench.cpp
         DEPS eh_game eh_movie eh_codecs eh_resources eh_metadata eh_services eh_silent_sound_system
              eh_win32_thread_system eh_win32_file_system eh_win32_unicode_system eh_platform)
target_compile_definitions(bench_movie_sound_emitters PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
