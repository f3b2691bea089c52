# The key-frame service and the movie resource over the real loader, resource manager and prototypes
# (the application's, eh_game); files by tools/make_metadata.py, one by hand (zlib).
eh_test(movie_resource_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_frame_manager_test.cpp ${CMAKE_CURRENT_LIST_DIR}/resource_movie_test.cpp
    DEPS eh_game eh_movie eh_resources eh_metadata eh_services eh_win32_file_system eh_win32_unicode_system
         eh_platform eh_test_support ZLIB::ZLIB)
