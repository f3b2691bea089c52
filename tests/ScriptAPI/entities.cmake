# The script classes of the entities and scenes over the real node, prototype and script services.
eh_test(scriptapi_entity_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/entity_classes_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_script_test_support)
