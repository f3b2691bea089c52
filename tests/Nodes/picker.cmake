# The global handle system with recording handlers.
eh_test(nodes_global_handle_system_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/global_handle_system_test.cpp
    DEPS eh_nodes eh_test_support)
# The mouse picker over traps with real script handlers, and the arrow, on the real input service.
eh_test(nodes_picker_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mouse_picker_test.cpp ${CMAKE_CURRENT_LIST_DIR}/arrow_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_script_test_support)
