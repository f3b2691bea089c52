# The application: the services it creates (constants, prototypes, nodes, music, metadata loader, key
# frames, resources, texts, watchdog) and the script API it registers.
target_link_libraries(eh_game PUBLIC eh_scriptapi eh_movie eh_music eh_metadata eh_nodes eh_resources eh_services)
