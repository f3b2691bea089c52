# The script classes of the node and its mixins, and the node's class wrapper, reach the scene graph.
target_link_libraries(eh_scriptapi PUBLIC eh_nodes)
