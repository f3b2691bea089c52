# The movie node and its layer nodes over the real resource manager, key-frame service, node prototypes,
# particle service and interpreter: movie resources and key frames by tools/make_metadata.py, pictures by
# ImageMagick, the recording render system.
eh_test(movie_node_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_node_test.cpp ${CMAKE_CURRENT_LIST_DIR}/movie_playback_test.cpp
    DEPS eh_game eh_movie eh_scriptapi eh_script eh_sapline eh_nodes eh_resources eh_services eh_codecs
         eh_metadata eh_particle_system eh_win32_file_system eh_win32_unicode_system eh_platform eh_test_support)
if(TARGET movie_node_tests)
    target_compile_definitions(movie_node_tests PRIVATE EH_PARTICLES_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
# Real frames of a movie on the Direct3D 9 render system.
eh_test(movie_frame_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_frame_test.cpp
    DEPS eh_game eh_movie eh_scriptapi eh_script eh_sapline eh_nodes eh_resources eh_services eh_codecs
         eh_metadata eh_particle_system eh_dx9_render_system eh_win32_file_system eh_win32_unicode_system
         eh_platform eh_test_support)
if(TARGET movie_frame_tests)
    target_compile_definitions(movie_frame_tests PRIVATE EH_PARTICLES_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
