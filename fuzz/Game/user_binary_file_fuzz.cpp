// Feeds arbitrary bytes to the save-file decoder as a whole file and checks that a file it accepts gives
// exactly the stored length, that its stream has the stored checksum, and that a refused file gives
// nothing. The same bytes go in a second time with the checksum their stream has, so that mutated
// streams get past the checksum to the inflation.

#include "Game/UserBinaryFile.h"
#include "Kernel/Files/Checksum.h"
#include "Support/FuzzKernel.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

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

void check(const uint8_t* data, size_t size)
{
    TBlobject out(3, 1);
    const UserBinaryFile::Status status = UserBinaryFile::decode(kernel().archive, data, size, out);
    if (status != UserBinaryFile::Status::Done)
    {
        if (!out.empty())
        {
            std::abort();
        }
        return;
    }
    if (size < UserBinaryFile::HeaderSize || out.size() != readU32(data + 4) ||
        crc32(data + UserBinaryFile::HeaderSize, size - UserBinaryFile::HeaderSize) != readU32(data))
    {
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(data, size);
    if (size >= UserBinaryFile::HeaderSize)
    {
        std::vector<uint8_t> sealed(data, data + size);
        const uint32_t crc = crc32(sealed.data() + UserBinaryFile::HeaderSize, size - UserBinaryFile::HeaderSize);
        for (int i = 0; i != 4; ++i)
        {
            sealed[i] = static_cast<uint8_t>(crc >> (8 * i));
        }
        check(sealed.data(), sealed.size());
    }
    return 0;
}
