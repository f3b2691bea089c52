#pragma once

#include <cstddef>
#include <cstdint>

namespace Tolvex
{
// The process-wide small-block allocator behind the embedded interpreter's object memory and the Ogg
// Vorbis decoders. Twenty classes of fixed-size blocks (8 bytes, then the Fibonacci numbers 21 to
// 121393, each counting one tag byte) are carved out of pool blocks that are never given back while the
// process runs; larger requests go to the run-time heap. Every address handed out is aligned to 16 bytes.
// Every entry point holds one allocator-wide lock, so the main thread and the streaming thread may both
// use it.
void* allocator_malloc(size_t n);
void allocator_free(void* p);
void* allocator_calloc(size_t count, size_t size);
void* allocator_realloc(void* p, size_t n);

// Prints the occupation of every class to standard output.
void allocator_report();

// Number of size classes, and the tag of a block taken from the run-time heap.
constexpr uint32_t allocator_class_count = 20;
constexpr uint32_t allocator_heap_tag = 20;

// The tag of a block handed out by allocator_malloc: its class 0 to 19, or allocator_heap_tag.
uint32_t allocator_block_class(const void* p);
// The block size (tag byte included) of a class; 0 for a number that is not a class.
size_t allocator_class_block_size(uint32_t cls);
} // namespace Tolvex
