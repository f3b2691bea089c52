# The event call objects: 1 000 000 handler calls through EventableCall against PyObject_CallFunction of
# the same callable and format.
eh_bench(bench_nodes_events SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_call_bench.cpp DEPS eh_nodes eh_script)
