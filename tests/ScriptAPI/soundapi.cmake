# The sound, voice and music functions of the engine module over the real resource manager, codecs, sound
# service and music amplifier: the recording sound system and OpenAL Soft's null back-end for the states,
# its wave back-end to hear them.
set(EH_SCRIPTAPI_SOUND_TEST_DEPS eh_game eh_movie eh_music eh_scriptapi eh_codecs eh_metadata eh_services
    eh_oal_sound_system eh_oal_test_support eh_win32_thread_system eh_win32_file_system
    eh_win32_unicode_system eh_platform eh_script_test_support eh_test_support)
eh_test(scriptapi_sound_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_api_test.cpp
    DEPS ${EH_SCRIPTAPI_SOUND_TEST_DEPS})
# The golden list's module functions against the module's functions as the start-up registers them.
eh_test(scriptapi_golden_function_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptApiGoldenList.cpp ${CMAKE_CURRENT_LIST_DIR}/golden_functions_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_script_test_support)
eh_test(scriptapi_sound_capture_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_api_capture_test.cpp
    DEPS ${EH_SCRIPTAPI_SOUND_TEST_DEPS})
