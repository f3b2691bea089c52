# The input service, against a test application that records its handler calls.
eh_test(input_service_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_engine_test.cpp
    DEPS eh_services eh_test_support)
