# Video resources and video nodes over the pattern decoder (tests/Support/PatternVideoDecoder.h) on the
# real resource manager, node prototypes, script classes, texture, render and material services: the
# recording render system's textures show what was uploaded.
eh_test(movie_video_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_resource_test.cpp ${CMAKE_CURRENT_LIST_DIR}/video_node_test.cpp
    DEPS eh_game eh_movie eh_scriptapi eh_script eh_sapline eh_nodes eh_resources eh_services eh_codecs
         eh_win32_file_system eh_win32_unicode_system eh_platform eh_test_support)
