# Resource look-ups by name against a hash map of the same names.
eh_bench(resource_lookup_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resource_lookup_bench.cpp DEPS eh_resources)
