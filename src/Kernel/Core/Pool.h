#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVEX_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVEX_POOL_POISONS 1
#endif
#endif
#ifdef TOLVEX_POOL_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace Tolvex
{
// A block pool of objects of type T. Blocks of N slots are allocated on demand, chained to the block
// allocated before them, and never given back while the pool lives. Free slots form a last-in first-out
// list; a fresh block hands out its slots from the last one down to the first.
//
// Every slot is aligned for T and for any fundamental type (16 bytes at least); the free-list link is a
// full pointer stored after the object's storage.
//
// Under AddressSanitizer the object's storage of every slot that is not handed out is poisoned, so a
// read or write of an object after it went back to its pool is reported as it would be for the heap.
template <class T, size_t N> class pool
{
    static_assert(N == 4 || N == 8 || N == 16 || N == 32 || N == 128 || N == 256, "pool block size");

public:
    static constexpr size_t slot_align = alignof(T) > 16 ? alignof(T) : 16;

private:
    struct slot_link
    {
        unsigned char* next;
    };

    static constexpr size_t round_up(size_t value, size_t align)
    {
        return (value + align - 1) / align * align;
    }

    static constexpr size_t object_bytes = round_up(sizeof(T), alignof(slot_link));
    static constexpr size_t slot_bytes = round_up(object_bytes + sizeof(slot_link), slot_align);
    static constexpr size_t block_bytes = round_up(slot_bytes * N + sizeof(void*), slot_align);

public:
    pool() = default;
    pool(const pool&) = delete;
    pool& operator=(const pool&) = delete;

    ~pool() { release_all(); }

    // Storage for one object; construct into it or hand it back with deallocate.
    void* allocate()
    {
        if (m_free == nullptr)
        {
            grow_();
        }
        unsigned char* slot = m_free;
        m_free = link_of_(slot)->next;
        ++m_count;
        unpoison_(slot, object_bytes);
        return slot;
    }

    void deallocate(void* storage)
    {
        unsigned char* slot = static_cast<unsigned char*>(storage);
        poison_(slot, object_bytes);
        link_of_(slot)->next = m_free;
        m_free = slot;
        --m_count;
    }

    template <class... Args> T* create(Args&&... args)
    {
        void* storage = allocate();
        try
        {
            return ::new (storage) T(std::forward<Args>(args)...);
        }
        catch (...)
        {
            deallocate(storage);
            throw;
        }
    }

    void destroy(T* object)
    {
        // The pool holds objects of exactly T, so T's own destructor is the one to run.
        object->T::~T();
        deallocate(object);
    }

    size_t countLive() const { return m_count; }
    size_t countBlocks() const { return m_blocks; }

    // Frees every block without running any destructor.
    void release_all()
    {
        unsigned char* block = m_chain;
        while (block != nullptr)
        {
            unsigned char* prev = *reinterpret_cast<unsigned char**>(block + slot_bytes * N);
            unpoison_(block, block_bytes);
            ::operator delete(block, std::align_val_t(slot_align));
            block = prev;
        }
        m_chain = nullptr;
        m_free = nullptr;
        m_count = 0;
        m_blocks = 0;
    }

    // Drops every block without freeing it: for objects that are still out and whose memory must stay
    // valid.
    void forget_all()
    {
        m_chain = nullptr;
        m_free = nullptr;
        m_count = 0;
        m_blocks = 0;
    }

private:
    static void poison_(unsigned char* bytes, size_t count)
    {
#ifdef TOLVEX_POOL_POISONS
        ASAN_POISON_MEMORY_REGION(bytes, count);
#else
        (void)bytes;
        (void)count;
#endif
    }

    static void unpoison_(unsigned char* bytes, size_t count)
    {
#ifdef TOLVEX_POOL_POISONS
        ASAN_UNPOISON_MEMORY_REGION(bytes, count);
#else
        (void)bytes;
        (void)count;
#endif
    }

    static slot_link* link_of_(unsigned char* slot)
    {
        return reinterpret_cast<slot_link*>(slot + object_bytes);
    }

    void grow_()
    {
        unsigned char* block =
            static_cast<unsigned char*>(::operator new(block_bytes, std::align_val_t(slot_align)));
        *reinterpret_cast<unsigned char**>(block + slot_bytes * N) = m_chain;
        m_chain = block;
        ++m_blocks;
        // Thread the slots in ascending order so that the last slot ends up at the head.
        for (size_t index = 0; index != N; ++index)
        {
            unsigned char* slot = block + slot_bytes * index;
            poison_(slot, object_bytes);
            link_of_(slot)->next = m_free;
            m_free = slot;
        }
    }

    unsigned char* m_chain = nullptr;
    unsigned char* m_free = nullptr;
    size_t m_count = 0;
    size_t m_blocks = 0;
};
} // namespace Tolvex
