# Cameras, 2D layers and points over the real node, prototype, notification and render services (the
# recording render system, or the Direct3D 9 one without a window, gives the matrices).
eh_test(nodes_camera_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_test.cpp ${CMAKE_CURRENT_LIST_DIR}/layer2d_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_script_test_support eh_dx9_render_system eh_test_support)
