# The helper functions against their baselines in the same interpreter: the plain function "length_v2_v2"
# against a pure-Python math.hypot, and one update of 1000 script interpolators against a Python loop
# calling the same callback with the same values.
eh_bench(bench_scriptapi_helper_functions SOURCES ${CMAKE_CURRENT_LIST_DIR}/helper_functions_bench.cpp
         DEPS eh_game eh_scriptapi eh_nodes eh_services)
