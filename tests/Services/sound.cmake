# Sound service: the state machine on a sound system that writes down its calls, sounds from files on the
# silent system, and streaming on the real OpenAL system (wave back-end to capture what is played, null
# back-end for the threads).
set(EH_SOUND_TEST_DEPS eh_services eh_codecs eh_win32_thread_system eh_win32_file_system
    eh_win32_unicode_system eh_platform eh_test_support)

eh_test(sound_service_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_service_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_silent_test.cpp
        DEPS ${EH_SOUND_TEST_DEPS} eh_silent_sound_system eh_music eh_resources)

eh_test(sound_service_oal_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_oal_capture_test.cpp
        DEPS ${EH_SOUND_TEST_DEPS} eh_oal_sound_system eh_oal_test_support eh_music eh_resources)

eh_test(sound_service_threads_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_service_threads_test.cpp
        DEPS ${EH_SOUND_TEST_DEPS} eh_oal_sound_system eh_oal_test_support LABELS threads)

# The music amplifier and its playlists on the sound service, with playlist resources of the test.
eh_test(amplifier_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/amplifier_test.cpp
        DEPS ${EH_SOUND_TEST_DEPS} eh_music eh_resources)
