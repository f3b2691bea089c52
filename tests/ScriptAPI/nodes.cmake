# The script classes of the node and its mixins over real nodes and the real script service.
eh_test(scriptapi_node_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_classes_test.cpp
    DEPS eh_script_test_support eh_scriptapi eh_nodes)
# The script classes of shapes and sprites over sprites of the application's prototypes showing images of
# the real resource manager.
eh_test(scriptapi_sprite_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite_classes_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_metadata eh_services eh_codecs eh_script_test_support
         eh_test_support)
