# Schedule and timing managers and the watchdog.
eh_test(schedule_service_tests SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/schedule_manager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/timing_manager_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/watchdog_test.cpp
    DEPS eh_services eh_test_support)
