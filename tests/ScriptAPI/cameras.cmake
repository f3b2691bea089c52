# The script classes of the cameras, 2D layers and points over the real node, prototype and script services.
eh_test(scriptapi_camera_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/camera_classes_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_script_test_support eh_dx9_render_system eh_test_support)
