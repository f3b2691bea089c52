# The call objects of the event handlers, with real handlers of the embedded interpreter.
eh_test(nodes_events_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/eventable_call_test.cpp
    DEPS eh_nodes eh_script_test_support)
