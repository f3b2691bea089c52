# Particle emitter containers and the particle emitter node: the particle service and system, the texture,
# material and render services, the codecs, the scene-graph node with its mixins and the hit masks.
target_link_libraries(eh_movie PUBLIC eh_nodes eh_resources eh_services eh_codecs)
