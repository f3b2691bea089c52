# The whole engine module as the start-up registers it, in a program of its own (the binding layer's class
# ids last as long as the process): records and class ids in start-up order, the module against its
# golden list, and a stop and new start of the interpreter.
eh_test(scriptapi_module_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptApiGoldenList.cpp ${CMAKE_CURRENT_LIST_DIR}/script_module_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_movie eh_script_test_support)
# One whole cycle of the script API (start, every registration, a scene with nodes, resources, sounds,
# timings and handlers made by scripts, shutdown, every unregistration), alone in its program so that the
# leak check at its exit speaks of that cycle.
eh_test(scriptapi_module_cycle_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_module_cycle_test.cpp
    DEPS eh_game eh_movie eh_music eh_scriptapi eh_codecs eh_metadata eh_services eh_oal_sound_system
         eh_oal_test_support eh_win32_thread_system eh_win32_file_system eh_win32_unicode_system eh_platform
         eh_script_test_support eh_test_support)
