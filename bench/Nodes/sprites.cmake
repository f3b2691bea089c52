# 10 000 sprites of one image in one 2D layer: the scene's render pass against the same quads from prepared
# arrays (up to the render service's queue, and whole headless frames), and moved every frame against a
# loop writing the same world vertices by hand.
eh_bench(bench_nodes_sprites SOURCES ${CMAKE_CURRENT_LIST_DIR}/sprite_bench.cpp
         DEPS eh_nodes eh_resources eh_services eh_dx9_render_system eh_kernel OpenGL::GL)
