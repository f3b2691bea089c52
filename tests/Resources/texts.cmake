# The text service and XML text files.
eh_test(text_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_manager_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/text_file_test.cpp
    DEPS eh_resources eh_win32_file_system eh_win32_unicode_system eh_platform eh_test_support)

# Resource packs with the real file, loader, script, resource and text services.
eh_test(resource_pak_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resource_pak_test.cpp
    DEPS eh_resources eh_script_test_support)
