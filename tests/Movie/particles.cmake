# Particle emitter containers and particle emitter nodes over particle files by tools/make_particles.py and
# atlases by ImageMagick, on the real particle system and service: containers, vertices and batches on the
# recording render system, and real frames on the Direct3D 9 render system.
eh_test(movie_particle_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_emitter_container_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/particle_emitter_test.cpp ${CMAKE_CURRENT_LIST_DIR}/particle_frame_test.cpp
    DEPS eh_game eh_movie eh_scriptapi eh_script eh_sapline eh_nodes eh_resources eh_services eh_codecs
         eh_particle_system eh_dx9_render_system
         eh_win32_file_system eh_win32_unicode_system eh_platform eh_test_support)
if(TARGET movie_particle_tests)
    # Where the particle writer lives, for runs without ENGINEHOST_SOURCE_DIR in the environment.
    target_compile_definitions(movie_particle_tests PRIVATE EH_PARTICLES_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
