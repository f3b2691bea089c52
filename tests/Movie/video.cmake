# Video resources and video nodes over the pattern decoder (tests/Support/PatternVideoDecoder.h) on the
# real resource manager, node prototypes, script classes, texture, render and material services: the
# recording render system's textures show what was uploaded.
eh_test(movie_video_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_resource_test.cpp ${CMAKE_CURRENT_LIST_DIR}/video_node_test.cpp
    DEPS eh_game eh_movie eh_scriptapi eh_script eh_sapline eh_nodes eh_resources eh_services eh_codecs
         eh_win32_file_system eh_win32_unicode_system eh_platform eh_test_support)

# The pattern decoder as a plug-in library of the project's own that links no kernel, loaded by a test
# executable that exports its symbols for it (and by the host's test game, tests/Platform/Host).
add_library(video_test_plugin SHARED ${CMAKE_CURRENT_LIST_DIR}/video_test_plugin.cpp)
target_include_directories(video_test_plugin PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_compile_options(video_test_plugin PRIVATE ${ENGINEHOST_WARNINGS})
eh_test(movie_video_plugin_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_plugin_test.cpp
    DEPS eh_game eh_movie eh_scriptapi eh_script eh_sapline eh_nodes eh_resources eh_services eh_codecs
         eh_win32_file_system eh_win32_unicode_system eh_platform eh_test_support)
if(TARGET movie_video_plugin_tests)
    set_target_properties(movie_video_plugin_tests PROPERTIES ENABLE_EXPORTS ON)
    add_dependencies(movie_video_plugin_tests video_test_plugin)
    target_compile_definitions(movie_video_plugin_tests PRIVATE EH_VIDEO_TEST_PLUGIN="$<TARGET_FILE:video_test_plugin>")
endif()

# Real frames of video nodes on the Direct3D 9 render system.
eh_test(movie_video_frame_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_frame_test.cpp
    DEPS eh_game eh_movie eh_scriptapi eh_script eh_sapline eh_nodes eh_resources eh_services eh_codecs
         eh_dx9_render_system eh_win32_file_system eh_win32_unicode_system eh_platform
         eh_test_support)
