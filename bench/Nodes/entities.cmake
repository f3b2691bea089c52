# A scene of 1 000 Python entities activated and released (their five life-cycle handlers each called
# once) against calling the same 5 000 bound methods from C.
eh_bench(bench_nodes_entities SOURCES ${CMAKE_CURRENT_LIST_DIR}/entity_bench.cpp
         DEPS eh_game eh_scriptapi eh_nodes)
