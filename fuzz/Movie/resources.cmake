# Key-frame files read into frame packs by the key-frame service.
eh_fuzz(fuzz_key_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_frames_fuzz.cpp
        DEPS eh_movie eh_win32_unicode_system)
