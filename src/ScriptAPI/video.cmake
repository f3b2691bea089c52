# The script classes of the video resource and the video node, and their class wrappers, reach the movies
# and media library.
target_link_libraries(eh_scriptapi PUBLIC eh_movie)
