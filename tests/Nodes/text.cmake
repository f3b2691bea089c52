# Text fields over real block fonts made by tools/make_font.py, on the recording render system.
eh_test(nodes_text_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_field_test.cpp
    DEPS eh_game eh_nodes eh_resources eh_codecs eh_win32_file_system eh_win32_unicode_system eh_platform
         eh_test_support)
# Real frames of text fields on the Direct3D 9 render system.
eh_test(nodes_text_frame_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_frame_test.cpp
    DEPS eh_game eh_nodes eh_resources eh_codecs eh_dx9_render_system eh_win32_file_system eh_win32_unicode_system
         eh_platform eh_test_support)
