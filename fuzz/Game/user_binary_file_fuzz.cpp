// Feeds arbitrary bytes to the save-file decoder as a whole file and checks that a file it accepts gives
// exactly the stored length, that its stream has the stored checksum, and that a refused file gives
// nothing.

#include "Game/UserBinaryFile.h"
#include "Kernel/Files/Checksum.h"
#include "Support/FuzzKernel.h"

#include <cstdint>
#include <cstdlib>

using namespace Ostrel;

namespace
{
FuzzSupport::FuzzKernel& kernel()
{
    static FuzzSupport::FuzzKernel* instance = []
    {
        FuzzSupport::FuzzKernel* made = new FuzzSupport::FuzzKernel();
        made->startLog(LM_VERBOSE);
        made->startArchive();
        return made;
    }();
    return *instance;
}

uint32_t readU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBlobject out(3, 1);
    const UserBinaryFile::Status status = UserBinaryFile::decode(kernel().archive, data, size, out);
    if (status != UserBinaryFile::Status::Done)
    {
        if (!out.empty())
        {
            std::abort();
        }
        return 0;
    }
    if (size < UserBinaryFile::HeaderSize || out.size() != readU32(data + 4) ||
        crc32(data + UserBinaryFile::HeaderSize, size - UserBinaryFile::HeaderSize) != readU32(data))
    {
        std::abort();
    }
    return 0;
}
