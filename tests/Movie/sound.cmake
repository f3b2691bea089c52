# Sound and playlist resources and the sound emitter over the real resource manager, node prototypes,
# script classes and sound service: OpenAL Soft's null back-end for the states (with the recording sound
# system where what the sound system was asked is the point), its wave back-end to hear the volume.
set(EH_MOVIE_SOUND_TEST_DEPS eh_game eh_movie eh_music eh_scriptapi eh_codecs eh_metadata eh_services
    eh_oal_sound_system eh_oal_test_support eh_win32_thread_system eh_win32_file_system
    eh_win32_unicode_system eh_platform eh_script_test_support eh_test_support)
eh_test(movie_sound_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_resource_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_emitter_test.cpp
    DEPS ${EH_MOVIE_SOUND_TEST_DEPS})
eh_test(movie_sound_capture_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_emitter_capture_test.cpp
    DEPS ${EH_MOVIE_SOUND_TEST_DEPS})
