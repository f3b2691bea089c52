# Image, animation, window and internal-object resources on the recording render system; their prototypes
# are the application's (eh_game).
eh_test(image_resource_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_resource_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/frame_resource_test.cpp
    DEPS eh_game eh_resources eh_services eh_codecs eh_win32_file_system eh_win32_unicode_system eh_platform
         eh_test_support)
# The combined image's texture on the Direct3D 9 render system.
eh_test(image_resource_pixel_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image_resource_pixel_test.cpp
    DEPS eh_game eh_resources eh_services eh_codecs eh_dx9_render_system eh_win32_file_system eh_win32_unicode_system
         eh_platform eh_test_support)
