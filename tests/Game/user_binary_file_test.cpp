// Save files of an account: the file format, and what a damaged, cut or lying file gives.

#include "AccountTestKernel.h"

#include "Game/UserBinaryFile.h"
#include "Kernel/Files/Checksum.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
uint32_t u32(const std::string& bytes, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

std::string le32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int index = 0; index != 4; ++index)
    {
        bytes[index] = static_cast<char>(value >> (8 * index));
    }
    return bytes;
}

// A save file of the engine's format made with zlib itself.
std::string saveFile(const std::string& data, uint32_t storedSize)
{
    uLongf size = compressBound(data.size());
    std::string stream(size, '\0');
    compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             data.size());
    stream.resize(size);
    const unsigned crc = crc32(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    return le32(crc) + le32(storedSize) + stream;
}

class UserBinaryFileTest : public AccountTest
{
protected:
    UserBinaryFileTest() { player = &static_cast<Account&>(*accounts().createAccount()); }

    Account* player = nullptr;
};
} // namespace

TEST_F(UserBinaryFileTest, BytesRoundTripThroughTheFileFormat)
{
    ASSERT_TRUE(player->writeBinaryFile(str("slot.sav"), blob("abc")));
    const std::string file = userFile("Player_1/slot.sav");
    ASSERT_GT(file.size(), 8u);
    const std::string stream = file.substr(8);
    EXPECT_EQ(u32(file, 0), Ostrel::crc32(reinterpret_cast<const unsigned char*>(stream.data()), stream.size()));
    EXPECT_EQ(u32(file, 4), 3u);
    // The stream is zlib's one-shot compression at its default level.
    EXPECT_EQ(file, saveFile("abc", 3));

    TBlobject data;
    ASSERT_TRUE(player->loadBinaryFile(str("slot.sav"), data));
    EXPECT_EQ(data, blob("abc"));

    // A larger save, and a file written by another tool of the same format.
    const std::string big = patternBytes(300000, 7) + std::string(300000, 'z');
    ASSERT_TRUE(player->writeBinaryFile(str("big.sav"), blob(big)));
    ASSERT_TRUE(player->loadBinaryFile(str("big.sav"), data));
    EXPECT_EQ(data, blob(big));
    plant("Player_1/made.sav", saveFile("made elsewhere", 14));
    ASSERT_TRUE(player->loadBinaryFile(str("made.sav"), data));
    EXPECT_EQ(data, blob("made elsewhere"));
}

TEST_F(UserBinaryFileTest, DamagedFilesAreRefusedWithTheirLines)
{
    const std::string good = saveFile("the player's progress", 21);
    std::string flipped = good;
    flipped[good.size() - 3] ^= 0x40;
    struct Case
    {
        std::string name;
        std::string content;
        const char* line;
    };
    const std::string prefix = "Account::loadBinaryFile: account Player_1";
    const Case cases[] = {
        {"flipped", flipped, ": invalid load file Player_1\\flipped (crc32 incorect)"},
        {"empty", "", " invalid load file Player_1\\empty (load crc32)"},
        {"three", good.substr(0, 3), " invalid load file Player_1\\three (load crc32)"},
        {"four", good.substr(0, 4), " invalid load file Player_1\\four (load data size)"},
        {"seven", good.substr(0, 7), " invalid load file Player_1\\seven (load data size)"},
        // A stored length that does not match the stream.
        {"longer", saveFile("the player's progress", 22), ": invalid load file Player_1\\longer (uncompress failed)"},
        {"shorter", saveFile("the player's progress", 20), ": invalid load file Player_1\\shorter (uncompress failed)"},
        // A length no stream of that size gives, or over the largest save, is refused before any buffer.
        {"ratio", good.substr(0, 4) + le32(static_cast<uint32_t>((good.size() - 8) * 1032 + 1)) + good.substr(8),
         ": invalid load file Player_1\\ratio (data size)"},
        {"huge", good.substr(0, 4) + le32(0xFFFFFFFFu) + good.substr(8), ": invalid load file Player_1\\huge (data size)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        plant("Player_1/" + c.name, c.content);
        kernel.logger().clear();
        TBlobject data = blob("untouched");
        EXPECT_FALSE(player->loadBinaryFile(str(c.name), data));
        EXPECT_TRUE(contains(prefix + c.line)) << kernel.logger().text();
    }
    kernel.logger().clear();
    TBlobject data;
    EXPECT_FALSE(player->loadBinaryFile(str("shorter"), data));
    EXPECT_TRUE(contains("ArchiveService::uncompress invalid uncompress code [-5]"));
    EXPECT_FALSE(player->loadBinaryFile(str("missing"), data));
    EXPECT_TRUE(contains(prefix + " invalid load file Player_1\\missing (file not found)"));
}

TEST_F(UserBinaryFileTest, WritesThatCannotSucceedLeaveTheOldFile)
{
    ASSERT_TRUE(player->writeBinaryFile(str("slot.sav"), blob("first save")));
    const std::string saved = userFile("Player_1/slot.sav");

    // An empty save would empty the file.
    EXPECT_FALSE(player->writeBinaryFile(str("slot.sav"), TBlobject()));
    EXPECT_TRUE(contains("Account::writeBinaryFile: account Player_1 write empty file slot.sav"));
    // A save over the largest one a file holds could not be loaded again.
    EXPECT_FALSE(player->writeBinaryFile(str("slot.sav"), TBlobject(UserBinaryFile::MaxDataSize + 1u)));
    EXPECT_TRUE(contains("Account::writeBinaryFile: account Player_1 invalid write file slot.sav (data size 268435457 "
                         "max 268435456)"));
    EXPECT_EQ(userFile("Player_1/slot.sav"), saved);

    // The account's folder is gone: nothing is written and nothing is left.
    std::filesystem::remove_all(user() / "Player_1");
    EXPECT_FALSE(player->writeBinaryFile(str("slot.sav"), blob("again")));
    EXPECT_TRUE(contains("Account::writeBinaryFile: account Player_1 invalid write file slot.sav (not create)"));
    EXPECT_FALSE(std::filesystem::exists(user() / "Player_1"));
}
