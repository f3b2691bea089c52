# The input service's frame drain against a plain variant queue, with allocations per frame.
eh_bench(bench_services_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/input_bench_loop.cpp DEPS eh_services)
