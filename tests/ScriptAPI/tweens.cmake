# The tween proxies, script affectors, timings and schedules from real scripts over real nodes in the
# scene of the real player, stepped by its frames.
eh_test(scriptapi_tween_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tween_functions_test.cpp ${CMAKE_CURRENT_LIST_DIR}/timing_functions_test.cpp
    DEPS eh_game eh_scriptapi eh_nodes eh_resources eh_services eh_script_test_support eh_test_support)
