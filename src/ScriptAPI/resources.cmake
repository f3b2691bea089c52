# The script classes of the resources and their class wrappers reach the resource classes.
target_link_libraries(eh_scriptapi PUBLIC eh_resources)
