# Nine-part windows over image resources from real files: their parts on the recording render system, and
# a real frame on the Direct3D 9 render system.
eh_test(nodes_window_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/window_frame_test.cpp
    DEPS eh_game eh_nodes eh_resources eh_services eh_codecs eh_dx9_render_system eh_win32_file_system
         eh_win32_unicode_system eh_platform eh_test_support)
