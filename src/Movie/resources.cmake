# The movie resource and the key-frame service: the resource base, the metadata records and their loader,
# the constant table's layer types.
target_link_libraries(eh_movie PUBLIC eh_resources eh_metadata eh_services)
