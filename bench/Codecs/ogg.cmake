# Ogg Vorbis decode speed through the engine's decoder against vorbisfile's ov_read called directly.
eh_bench(bench_codecs_ogg SOURCES ${CMAKE_CURRENT_LIST_DIR}/ogg_decode_bench.cpp DEPS eh_codecs)
