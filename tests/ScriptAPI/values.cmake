# The constants, the math value classes and the value converters on the real script service, with real
# scripts.
eh_test(scriptapi_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptApiTestKernel.cpp ${CMAKE_CURRENT_LIST_DIR}/math_api_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/consts_api_test.cpp ${CMAKE_CURRENT_LIST_DIR}/value_converters_test.cpp
    DEPS eh_script_test_support eh_scriptapi)
