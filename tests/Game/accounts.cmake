# The account service, account settings and save files on real files, with real script callbacks; the
# crash test runs writers in child processes that it kills.
eh_test(game_accounts_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/AccountTestKernel.cpp
            ${CMAKE_CURRENT_LIST_DIR}/account_manager_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/account_settings_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/user_binary_file_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/account_crash_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/account_reentry_test.cpp
    DEPS eh_game eh_script_test_support ZLIB::ZLIB)
