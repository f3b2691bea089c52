# The node and resource prototypes and the scene category on the real prototype and node services.
eh_test(game_prototype_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/prototype_generators_test.cpp
    DEPS eh_game eh_nodes eh_test_support)
