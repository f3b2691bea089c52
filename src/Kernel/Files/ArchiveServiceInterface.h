#pragma once

#include "Kernel/Core/ServiceInterface.h"

#include <cstddef>

namespace Ostrel
{
// Whole-buffer compression in zlib's format: compression with zlib, decompression with libdeflate.
class ArchiveServiceInterface : public ServiceInterface
{
public:
    // zlib's bound for the compressed size of `size` bytes.
    virtual size_t compressBound(size_t size) const = 0;
    // One-shot compression at the default level; the compressed size goes to `dstSize` on success.
    virtual bool compress(void* dst, size_t dstCapacity, size_t* dstSize, const void* src,
                          size_t srcSize) = 0;
    // One-shot decompression of a whole zlib stream into a buffer of `dstCapacity` bytes; the decompressed
    // size goes to `dstSize` on success.
    virtual bool uncompress(void* dst, size_t dstCapacity, size_t* dstSize, const void* src,
                            size_t srcSize) = 0;

protected:
    ~ArchiveServiceInterface() = default;
};

OSTREL_SERVICE_KEY(ArchiveServiceInterface, "ArchiveService");
} // namespace Ostrel
