# Hot spots: one picking pass over 500 hot spots of 8-point polygons against Boost.Geometry `intersects`
# of the same world polygons with the cursor point; 1 000 000 radius tests of a hit mask against indexing
# the same level bytes directly.
eh_bench(bench_nodes_hotspots SOURCES ${CMAKE_CURRENT_LIST_DIR}/hotspot_bench.cpp
         DEPS eh_game eh_nodes eh_resources eh_services eh_codecs eh_win32_file_system eh_win32_unicode_system
              eh_platform)
target_compile_definitions(bench_nodes_hotspots PRIVATE ENGINEHOST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
