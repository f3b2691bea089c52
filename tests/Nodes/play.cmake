# The play state, joins, and tweens on real nodes with real script callbacks.
eh_test(nodes_play_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/animatable_test.cpp ${CMAKE_CURRENT_LIST_DIR}/join_test.cpp
    DEPS eh_nodes eh_test_support)
eh_test(nodes_affector_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/affector_test.cpp
    DEPS eh_nodes eh_script_test_support)
