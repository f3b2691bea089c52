# Frame animations made through the node prototypes over image and animation resources from real files:
# seeks, playback and events with real script handlers on the recording render system, and a real frame
# on the Direct3D 9 render system.
eh_test(nodes_animation_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/animation_test.cpp ${CMAKE_CURRENT_LIST_DIR}/animation_frame_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_codecs eh_dx9_render_system
         eh_win32_file_system eh_win32_unicode_system eh_platform eh_script_test_support eh_test_support)
