# The movie resource's prototype.
target_link_libraries(eh_game PUBLIC eh_movie)
