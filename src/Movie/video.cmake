# The video resource and the video node: the scene graph's node and play state, the codec and converter
# services with the video decoder contract, the render, texture and material services.
target_link_libraries(eh_movie PUBLIC eh_nodes eh_services eh_codecs eh_resources eh_metadata)
