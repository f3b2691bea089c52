# The script class of the movie resource and its class wrapper reach the movie library.
target_link_libraries(eh_scriptapi PUBLIC eh_movie)
