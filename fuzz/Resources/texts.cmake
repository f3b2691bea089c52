# XML text files read into the text service.
eh_fuzz(fuzz_text_file SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/text_file_fuzz.cpp DEPS eh_resources)
