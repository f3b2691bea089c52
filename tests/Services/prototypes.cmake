# Engine constants, the prototype service and the node service.
eh_test(prototype_service_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/consts_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/prototype_service_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/node_service_test.cpp
    DEPS eh_services eh_test_support)
