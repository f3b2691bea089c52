# The Ogg Vorbis decoder and the sound codec plug-in; files made by sox, checked against oggdec.
eh_test(ogg_decoder_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogg_decoder_test.cpp
        DEPS eh_codecs eh_test_support)
