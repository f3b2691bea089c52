# The script classes TextField and ResourceFont over real text fields and fonts made by the tools.
eh_test(scriptapi_text_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_classes_test.cpp
    DEPS eh_script_test_support eh_scriptapi eh_game eh_nodes eh_codecs eh_test_support)
