# Sound service: the state machine on a sound system that writes down its calls, on the silent system,
# and streaming on the real OpenAL system (null back-end for the threads, wave back-end for capture).
eh_test(sound_service_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_service_test.cpp
        DEPS eh_services eh_silent_sound_system eh_win32_thread_system eh_test_support)
