# The script classes of the resources over the real resource manager, loader and script service.
eh_test(scriptapi_resource_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_classes_test.cpp
    DEPS eh_script_test_support eh_game eh_scriptapi eh_resources eh_metadata eh_services eh_codecs)
