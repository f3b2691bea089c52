# Entities, scenes and layers with real script classes: the script API's classes and the application's node
# prototypes over the real script service.
eh_test(nodes_entity_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/entity_test.cpp ${CMAKE_CURRENT_LIST_DIR}/scene_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/layer_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_script_test_support)
