# Loading and applying a resource pack against the loader service and pugixml alone.
eh_bench(resource_pak_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pak_bench.cpp
         DEPS eh_resources eh_win32_file_system eh_win32_unicode_system eh_platform)
target_compile_definitions(resource_pak_bench PRIVATE ENGINEHOST_TOOLS_DIR="${PROJECT_SOURCE_DIR}/tools")
