# The sound service's per-frame update over 256 sources, with allocations per frame, against the same
# walk over an ordered map.
eh_bench(bench_services_sound SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_update_bench.cpp
         DEPS eh_services eh_silent_sound_system eh_win32_thread_system)
target_include_directories(bench_services_sound PRIVATE ${PROJECT_SOURCE_DIR}/tests)
