# The input service's frame drain against a plain variant queue, with allocations per frame.
eh_bench(bench_services_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/input_bench_loop.cpp DEPS eh_services)
target_include_directories(bench_services_input PRIVATE ${PROJECT_SOURCE_DIR}/tests)
