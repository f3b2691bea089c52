# The scene player over real scenes, arrows, cameras, text fields, the picker and the global handlers,
# with script classes on the real script service and the render service on the recording render system.
eh_test(game_player_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_switch_test.cpp ${CMAKE_CURRENT_LIST_DIR}/player_frame_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/player_debug_text_test.cpp ${CMAKE_CURRENT_LIST_DIR}/player_reentry_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_script_test_support eh_test_support)
# The player's statistics text in real frames on the Direct3D 9 render system.
eh_test(game_player_frame_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_text_frame_test.cpp
    DEPS eh_game eh_nodes eh_resources eh_codecs eh_dx9_render_system eh_win32_file_system eh_win32_unicode_system
         eh_platform eh_test_support)
