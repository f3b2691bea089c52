# The input functions against their baselines in the same interpreter: a million mouse moves through the
# scene player's global handle system to a script handler against calling the function directly, and the
# cursor position against a pure-Python method answering a stored tuple.
eh_bench(bench_scriptapi_input_functions SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_functions_bench.cpp
         DEPS eh_game eh_scriptapi eh_nodes eh_services)
