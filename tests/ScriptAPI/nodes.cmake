# The script classes of the node and its mixins over real nodes and the real script service.
eh_test(scriptapi_node_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_classes_test.cpp
    DEPS eh_script_test_support eh_scriptapi eh_nodes)
