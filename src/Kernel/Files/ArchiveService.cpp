#include "Kernel/Files/ArchiveService.h"

#include "Kernel/Log/Logger.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace Ostrel
{
namespace
{
class ArchiveService final : public ServiceBase<ArchiveServiceInterface>
{
public:
    size_t compressBound(size_t size) const override
    {
        return size + (size >> 12) + (size >> 14) + (size >> 25) + 13;
    }

    bool compress(void* dst, size_t dstCapacity, size_t* dstSize, const void* src, size_t srcSize) override
    {
        uLongf length = static_cast<uLongf>(dstCapacity);
        const int code = ::compress(static_cast<Bytef*>(dst), &length, static_cast<const Bytef*>(src),
                                    static_cast<uLong>(srcSize));
        if (code != Z_OK)
        {
            LOGGER_ERROR(m_serviceProvider)("ArchiveService::compress invalid compress code [%d]", code);
            return false;
        }
        *dstSize = static_cast<size_t>(length);
        return true;
    }

    // The whole stream at once into a buffer its callers size from the uncompressed size they know, so
    // libdeflate inflates it (several times faster than zlib's inflate). Its results are reported with
    // the codes zlib gives for the same stream: data that is not a valid stream (or a truncated one) is
    // Z_DATA_ERROR, a stream that does not fit the buffer is Z_BUF_ERROR. A stream shorter than the
    // buffer succeeds with its own size, which the callers compare with the size they expect.
    bool uncompress(void* dst, size_t dstCapacity, size_t* dstSize, const void* src, size_t srcSize) override
    {
        const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
            libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
        if (decompressor == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ArchiveService::uncompress invalid uncompress code [%d]", Z_MEM_ERROR);
            return false;
        }
        size_t length = 0;
        const libdeflate_result result =
            libdeflate_zlib_decompress(decompressor.get(), src, srcSize, dst, dstCapacity, &length);
        if (result != LIBDEFLATE_SUCCESS)
        {
            const int code = result == LIBDEFLATE_BAD_DATA ? Z_DATA_ERROR : Z_BUF_ERROR;
            LOGGER_ERROR(m_serviceProvider)("ArchiveService::uncompress invalid uncompress code [%d]", code);
            return false;
        }
        *dstSize = length;
        return true;
    }
};

static_assert(sizeof(uLong) >= sizeof(size_t), "zlib lengths hold every buffer size");
} // namespace

bool createArchiveService(ArchiveServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new ArchiveService();
    return true;
}

void destroyArchiveService(ArchiveServiceInterface* service)
{
    delete static_cast<ArchiveService*>(service);
}
} // namespace Ostrel
