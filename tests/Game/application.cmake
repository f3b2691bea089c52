# The application: its start-up and shutdown, frame and input, window modes and viewports over the real
# services it creates, the real script API, a game over a personality compiled into a pack, and the real
# render, sound and input services on recording systems with a test platform.
eh_test(game_application_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_startup_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/application_frame_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/application_window_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_win32_thread_system eh_script_test_support
         eh_test_support)
