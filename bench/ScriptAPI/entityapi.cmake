# The node functions over nodes and children against their baselines: a sprite made and destroyed from
# Python against the node service from C++, and visitChild over 1000 children against a Python loop over a
# list of them.
eh_bench(bench_scriptapi_scene_functions SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_functions_bench.cpp
         DEPS eh_game eh_scriptapi eh_nodes)
