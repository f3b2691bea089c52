# The node and resource prototypes and the scene category: the node classes, the resource classes and the
# prototype service's generators.
target_link_libraries(eh_game PUBLIC eh_nodes eh_resources eh_services)
