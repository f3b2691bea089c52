# The timing manager's update against a plain loop over the same listeners.
eh_bench(bench_services_schedule SOURCES ${CMAKE_CURRENT_LIST_DIR}/schedule_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/schedule_bench_loop.cpp DEPS eh_services)
