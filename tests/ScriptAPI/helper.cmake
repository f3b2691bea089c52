# The helper functions from real scripts over the real game (scene player, account service on a temporary
# user folder), the text and texture services and the test application and platform.
eh_test(scriptapi_helper_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/helper_math_test.cpp ${CMAKE_CURRENT_LIST_DIR}/helper_timings_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/helper_accounts_test.cpp ${CMAKE_CURRENT_LIST_DIR}/helper_texts_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_script_test_support eh_test_support)
