# The input and picking functions from real scripts over the real scene player with its picker and global
# handle system, the real input service, an arrow and hot spots.
eh_test(scriptapi_input_function_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_functions_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_script_test_support eh_test_support)
# The platform functions from real scripts inside the platform host started in the test process, with the
# test plug-in library to load.
if(NOT ENGINEHOST_ONLY_THREAD_TESTS)
    eh_test(scriptapi_platform_function_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_functions_test.cpp
        DEPS eh_host_test_application eh_test_support)
    add_dependencies(scriptapi_platform_function_tests platform_test_plugin)
    target_compile_definitions(scriptapi_platform_function_tests
                               PRIVATE EH_TEST_PLUGIN="$<TARGET_FILE:platform_test_plugin>")
endif()
