# Node script functions against their baselines in the same interpreter: a million node positions set from
# a tuple against a pure-Python method storing the tuple, and a sprite's image centre (a proxy) against a
# plain method answering a vec2f.
eh_bench(bench_scriptapi_node_functions SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_functions_bench.cpp
         DEPS eh_game eh_scriptapi eh_nodes)
