# The scene player's tick over a scene of 10 000 sprites against the scene's own update.
eh_bench(bench_game_player SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp
         DEPS eh_game eh_nodes eh_resources eh_services eh_dx9_render_system eh_kernel OpenGL::GL)
