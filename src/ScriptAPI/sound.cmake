# The script classes of the sound resource and the sound emitter, and their class wrappers, reach the
# movies and media library.
target_link_libraries(eh_scriptapi PUBLIC eh_movie)
