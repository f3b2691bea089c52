# The movie node and its layer nodes: every node class a layer may be (scene graph, sound and particle
# emitters), the resource service and the script service that runs the layers' handlers.
target_link_libraries(eh_movie PUBLIC eh_nodes eh_resources eh_services eh_script eh_sapline)
