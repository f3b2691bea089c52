# The input, picking and platform functions reach the input service, the player's picker and global handle
# system (the scene graph), the application and platform interfaces, the plug-in and thread services (the
# kernel) and the hot spots' polygons through Boost.Geometry.
target_link_libraries(eh_scriptapi PUBLIC eh_services eh_nodes eh_kernel)
