# Hit-mask and shape resources over masks made by tools/make_hitmask.py, through the resource manager.
eh_test(hit_resource_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hit_resource_test.cpp
    DEPS eh_game eh_resources eh_services eh_codecs eh_win32_file_system eh_win32_unicode_system eh_platform
         eh_test_support)
