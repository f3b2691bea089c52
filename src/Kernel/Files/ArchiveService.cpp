#include "Kernel/Files/ArchiveService.h"

#include "Kernel/Log/Logger.h"

#include <limits>
#include <zlib.h>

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

    bool uncompress(void* dst, size_t dstCapacity, size_t* dstSize, const void* src, size_t srcSize) override
    {
        uLongf length = static_cast<uLongf>(dstCapacity);
        const int code = ::uncompress(static_cast<Bytef*>(dst), &length, static_cast<const Bytef*>(src),
                                      static_cast<uLong>(srcSize));
        if (code != Z_OK)
        {
            LOGGER_ERROR(m_serviceProvider)("ArchiveService::uncompress invalid uncompress code [%d]", code);
            return false;
        }
        *dstSize = static_cast<size_t>(length);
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
