# Entities, scenes and layers. The script service's library calls the scene graph's set-up of the entities
# that script classes make (Script/ScriptEntity.h): every program that links the script service links the
# scene graph's library after it, where the linker still looks for the call.
target_link_libraries(eh_script INTERFACE $<LINK_ONLY:eh_nodes>)
