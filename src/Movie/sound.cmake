# Sound and playlist resources and the sound emitter: the scene graph's node and play state, the sound
# service, the codec and converter services, the music amplifier's playlist interface.
target_link_libraries(eh_movie PUBLIC eh_nodes eh_services eh_codecs eh_resources eh_metadata)
