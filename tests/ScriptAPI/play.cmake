# The script classes of joins, affectors and the play state over real nodes and the real script service.
eh_test(scriptapi_play_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/play_classes_test.cpp
    DEPS eh_script_test_support eh_scriptapi eh_nodes)
