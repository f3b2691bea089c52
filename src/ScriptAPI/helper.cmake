# The helper functions reach the player's timing manager and the value interpolators of the scene graph,
# the text service of the resources and the texture list of the engine services.
target_link_libraries(eh_scriptapi PUBLIC eh_nodes eh_resources)
