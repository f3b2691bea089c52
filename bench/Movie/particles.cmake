# Ten particle emitter nodes of 1 999 particles each, updated and rendered, against the particle service's
# flush of the same emitters alone.
eh_bench(bench_movie_particles SOURCES ${CMAKE_CURRENT_LIST_DIR}/particle_emitter_bench.cpp
         DEPS eh_game eh_movie eh_nodes eh_resources eh_services eh_codecs eh_particle_system eh_dx9_render_system
              eh_win32_file_system eh_win32_unicode_system eh_platform OpenGL::GL)
target_compile_definitions(bench_movie_particles PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
