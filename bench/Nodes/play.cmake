# Tweens: an update pass over 1 000 nodes each running a linear move against 1 000 interpolators stepped by
# hand, setting the same positions.
eh_bench(bench_nodes_affectors SOURCES ${CMAKE_CURRENT_LIST_DIR}/affector_bench.cpp DEPS eh_nodes)
