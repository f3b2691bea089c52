# The node core: an update pass over 10 000 nodes against a recursive walk of vectors of the same nodes,
# and moving a tree of 10 000 nodes with every world position read against a flat array of matrices.
eh_bench(bench_nodes_core
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_core_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/node_core_bench_baseline.cpp
    DEPS eh_nodes)
