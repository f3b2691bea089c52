# Saving an account crash-safely against plain writes of the same bytes; loading a save file against its
# checksum and decompression in memory.
eh_bench(bench_game_accounts SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/account_bench.cpp
         DEPS eh_game eh_win32_file_system eh_win32_unicode_system eh_platform)
