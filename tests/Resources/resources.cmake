# The resource base with its mixins, and the resource manager.
eh_test(resource_base_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resource_base_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/resource_embed_test.cpp
    DEPS eh_resources eh_movie eh_script_test_support)
eh_test(resource_manager_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resource_manager_test.cpp
    DEPS eh_resources eh_win32_file_system eh_win32_unicode_system eh_platform eh_test_support)
