# The node API's module functions on resources, texts, images and hot-spot masks over the real resource
# manager, text manager and texture manager (on the recording render system).
eh_test(scriptapi_resource_function_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_functions_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_metadata eh_services eh_codecs eh_script_test_support
         eh_test_support)
# The node API's module functions on movie resources over the real resource manager and key-frame service.
eh_test(scriptapi_movie_function_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/movie_functions_test.cpp
    DEPS eh_game eh_scriptapi eh_movie eh_nodes eh_resources eh_metadata eh_services eh_codecs
         eh_script_test_support eh_test_support)
# visitResourceEmitterContainer over a container of a particle file by tools/make_particles.py on the real
# particle system and service.
eh_test(scriptapi_emitter_container_function_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/emitter_container_functions_test.cpp
    DEPS eh_game eh_movie eh_scriptapi eh_script eh_sapline eh_nodes eh_resources eh_services eh_codecs
         eh_particle_system eh_dx9_render_system eh_win32_file_system eh_win32_unicode_system eh_platform
         eh_test_support)
if(TARGET scriptapi_emitter_container_function_tests)
    target_compile_definitions(scriptapi_emitter_container_function_tests
                               PRIVATE EH_PARTICLES_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
