# The entity API's module functions over the real prototype, node and script services and the real
# scene player.
eh_test(scriptapi_entity_api_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/entity_api_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_script_test_support eh_test_support)
# The module functions over nodes, scenes, the player and the application, called by real scripts on the
# real game service and its scene player.
eh_test(scriptapi_scene_function_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_scene_functions_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/node_application_functions_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_script_test_support eh_test_support)
# renderOneFrame in real frames on the Direct3D 9 render system, read back with the render service.
eh_test(scriptapi_frame_function_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_one_frame_test.cpp
    DEPS eh_game eh_movie eh_scriptapi eh_script eh_sapline eh_nodes eh_resources eh_services eh_codecs
         eh_dx9_render_system eh_win32_file_system eh_win32_unicode_system eh_platform eh_test_support)
