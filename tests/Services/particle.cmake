# The particle service over the real particle system, with files written by tools/make_particles.py.
if(TARGET eh_platform AND TARGET eh_win32_unicode_system)
    eh_test(particle_service_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/particle_engine_test.cpp
        DEPS eh_services eh_particle_system eh_kernel eh_win32_file_system eh_win32_unicode_system eh_platform
             eh_test_support)
    if(TARGET particle_service_tests)
        # Where the particle writer lives, for runs without ENGINEHOST_SOURCE_DIR in the environment.
        target_compile_definitions(particle_service_tests PRIVATE EH_PARTICLES_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    endif()
endif()
