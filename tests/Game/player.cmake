# The scene player over real scenes, arrows, cameras, text fields, the picker and the global handlers,
# with script classes on the real script service and the render service on the recording render system.
eh_test(game_player_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_switch_test.cpp ${CMAKE_CURRENT_LIST_DIR}/player_frame_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/player_debug_text_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_script_test_support eh_test_support)
