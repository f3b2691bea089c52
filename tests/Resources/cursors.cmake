# Cursor resources from real .ico files made by ImageMagick, over the resource manager; their prototypes
# are the application's (eh_game).
eh_test(cursor_resource_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/cursor_resource_test.cpp
    DEPS eh_game eh_resources eh_services eh_codecs eh_win32_file_system eh_win32_unicode_system eh_platform
         eh_test_support)
