# The codec and converter services, the image codecs, DDZ and hit masks.
eh_test(codecs_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_service_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/image_png_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/image_jpeg_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/image_webp_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/image_ddz_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/pick_hit_test.cpp
        DEPS eh_codecs eh_test_support)
