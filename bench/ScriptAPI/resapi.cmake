# The sound functions against the same sequence on the resource and sound services from C++, on OpenAL
# Soft's null back-end; the slot layers' frames of a movie against a pure-Python loop building the same.
eh_bench(bench_scriptapi_sound_functions SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_functions_bench.cpp
         DEPS eh_game eh_scriptapi eh_movie eh_codecs eh_resources eh_metadata eh_services eh_oal_sound_system
              eh_win32_thread_system eh_win32_file_system eh_win32_unicode_system eh_platform)
target_compile_definitions(bench_scriptapi_sound_functions PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
eh_bench(bench_scriptapi_movie_functions SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_functions_bench.cpp
         DEPS eh_game eh_scriptapi eh_movie eh_resources eh_metadata eh_services eh_codecs eh_dx9_render_system
              eh_win32_file_system eh_win32_unicode_system eh_platform)
target_compile_definitions(bench_scriptapi_movie_functions PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
