# A 4000-sprite frame through the render service against the raw render system and a direct OpenGL
# program, with the allocations of 100 steady frames.
eh_bench(bench_services_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/render/render_service_bench.cpp
         DEPS eh_services eh_dx9_render_system eh_kernel OpenGL::GL)
