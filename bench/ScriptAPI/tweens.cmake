# Script timings against their baselines in the same interpreter: a million calls of a script timing's
# listener against PyObject_Call of the same function, and one update of a timing manager holding 1000
# script timings against a Python loop calling the same callbacks.
eh_bench(bench_scriptapi_timings SOURCES ${CMAKE_CURRENT_LIST_DIR}/timing_functions_bench.cpp
         DEPS eh_game eh_scriptapi eh_nodes eh_services)
