# The codec and converter services, the image codecs, DDZ and hit masks.
eh_test(codecs_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_service_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/image_png_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/image_jpeg_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/image_webp_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/image_ddz_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/pick_hit_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/image_plugin_test.cpp
        DEPS eh_codecs eh_test_support)

# Converters on real file groups, and a plug-in library of the project's own that links no kernel: the
# executable exports its symbols for it.
add_library(codecs_test_plugin SHARED ${CMAKE_CURRENT_LIST_DIR}/codec_test_plugin.cpp)
target_include_directories(codecs_test_plugin PRIVATE ${PROJECT_SOURCE_DIR}/src)
eh_test(codec_files_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/converter_service_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/codec_plugin_test.cpp
        DEPS eh_codecs eh_platform eh_win32_file_system eh_win32_unicode_system eh_test_support)
if(TARGET codec_files_tests)
    set_target_properties(codec_files_tests PROPERTIES ENABLE_EXPORTS ON)
    add_dependencies(codec_files_tests codecs_test_plugin)
    target_compile_definitions(codec_files_tests PRIVATE EH_CODEC_TEST_PLUGIN="$<TARGET_FILE:codecs_test_plugin>")
endif()
