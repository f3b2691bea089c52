# The input and picking functions from real scripts over the real scene player with its picker and global
# handle system, the real input service, an arrow and hot spots.
eh_test(scriptapi_input_function_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_functions_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_script_test_support eh_test_support)
