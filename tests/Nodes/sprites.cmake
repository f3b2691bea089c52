# Shapes: corners, texture coordinates, world vertices and the percent-visibility tween.
eh_test(nodes_shape_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/shape_test.cpp
    DEPS eh_nodes eh_test_support)
# Sprites made through the application's node prototypes over images loaded by the resource manager into
# textures of the recording render system.
eh_test(nodes_sprite_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite_test.cpp
    DEPS eh_game eh_nodes eh_resources eh_services eh_codecs eh_win32_file_system eh_win32_unicode_system
         eh_platform eh_test_support)
# Real frames of a scene with a 2D layer and sprites, through the 2D camera on the Direct3D 9 render system.
eh_test(nodes_sprite_frame_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite_frame_test.cpp
    DEPS eh_game eh_nodes eh_resources eh_codecs eh_dx9_render_system eh_win32_file_system eh_win32_unicode_system
         eh_platform eh_test_support)
