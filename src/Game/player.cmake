# The scene player: the scene graph's scenes, arrow, cameras, text fields, picker and global handlers, the
# schedule and timing managers and render statistics of the engine services, the resource service and
# the binding layer's class scopes.
target_link_libraries(eh_game PUBLIC eh_nodes eh_resources eh_services eh_script eh_sapline)
