# The module's golden list against the classes the start-up registers, and the node script functions of
# the node API over real nodes of the node and prototype services and real scripts.
eh_test(scriptapi_golden_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptApiGoldenList.cpp ${CMAKE_CURRENT_LIST_DIR}/golden_list_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_script_test_support)
eh_test(scriptapi_node_function_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_script_functions_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_script_test_support)
