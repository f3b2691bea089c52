# Account save files read by the account's decoder.
eh_fuzz(fuzz_user_binary_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/user_binary_file_fuzz.cpp DEPS eh_game)
