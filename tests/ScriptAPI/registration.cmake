# Failed registrations of the script API, on a class-id table used up: a program of its own.
eh_test(scriptapi_limits_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/registration_limits_test.cpp
    DEPS eh_script_test_support eh_scriptapi)
