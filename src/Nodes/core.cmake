# The node core: nodes reach the node, render and material services, the script service and the
# binding layer (script objects and handlers), and hold resources.
target_link_libraries(eh_nodes PUBLIC eh_resources eh_services eh_script eh_sapline)
