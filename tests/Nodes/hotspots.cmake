# Hot spots picked by the real mouse picker through their 2D layer with real script handlers, over hit
# masks and shapes loaded by the resource manager, and their outlines on the recording render system.
eh_test(nodes_hotspot_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hotspot_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_codecs eh_script_test_support eh_dx9_render_system eh_test_support)
