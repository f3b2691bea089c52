# The node core: trees, walks and passes, transformations, colours, global handlers and the resource
# holder; the event table with the embedded interpreter; a real frame of the debug outline.
eh_test(nodes_core_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_tree_test.cpp ${CMAKE_CURRENT_LIST_DIR}/node_pass_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/transformation_test.cpp ${CMAKE_CURRENT_LIST_DIR}/colour_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/global_handle_test.cpp
    DEPS eh_nodes eh_test_support)
eh_test(nodes_script_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/eventable_test.cpp
    DEPS eh_nodes eh_script_test_support)
eh_test(nodes_frame_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/node_frame_test.cpp
    DEPS eh_nodes eh_dx9_render_system eh_test_support)
