/*
 * Builds small binary effect files from text with makeParticles, opens them from memory and checks
 * what the file functions accept, list and load. An empty string from makeParticles means the
 * description was bad, so tests of valid files check for that before opening. Handles are compared
 * with 0, the answer to a refused open or load. The rejection tests damage a good file one way at
 * a time. Open files and loaded emitters are counted globally, so the fixture clears them after
 * each test, whatever the test left behind.
 */
#include "Shims/Particles/ParticleFiles.h"
#include "Shims/Particles/magic.h"
#include "Shims/Particles/magic_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using Ostrel::Tests::makeParticles;

namespace
{
// The root order is a, b[2], f, which the listings expect. Emitter c and folder g sit inside f, so
// they must not show up at the root.
const char* const TreeDescription = R"(
atlas "textures/sparks.png" 256 128
frame 0 0 64 64
frame 64 0 32 16
atlas "textures/smoke.png" 64 64
frame 0 0 64 64
emitter a
  position 10 20
  type
  end
end
emitter "b[2]"
  type
    atlas 1
  end
end
folder f
  emitter c
    type
      frame 1
    end
  end
  folder g
  end
end
)";

// Overwrites four bytes in place, lowest byte first, to match the file's byte order: 300 (0x12C)
// becomes 2C 01 00 00. The string must already hold at + 4 bytes, since nothing here grows it.
void putU32(std::string& data, size_t at, uint32_t value)
{
    for (int i = 0; i != 4; ++i)
    {
        data[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    }
}

// The length comes from the string's size because the data is binary and may contain zero bytes.
HM_FILE open(const std::string& data)
{
    return Magic_OpenFileInMemory(data.data(), data.size());
}

// Collects name and emitter flag in the order the file functions deliver them. The find structure
// is handed from the first call to the following ones, and a null name ends the walk.
std::vector<std::pair<std::string, uint32_t>> listFolder(HM_FILE file, int mode)
{
    std::vector<std::pair<std::string, uint32_t>> out;
    MAGIC_FIND_DATA find;
    for (const char* name = Magic_FindFirst(file, &find, mode); name != nullptr;
         name = Magic_FindNext(file, &find))
    {
        out.emplace_back(name, find.emitter);
    }
    return out;
}

class ParticleFileTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ended the test early, so open handles cannot disturb the next
    // test's counts.
    void TearDown() override
    {
        Magic_DestroyAll();
        EXPECT_EQ(MagicTesting_GetOpenFileCount(), 0);
        EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 0);
    }
};
} // namespace

TEST_F(ParticleFileTest, FolderTreeAtlasesAndLoading)
{
    std::string data = makeParticles(TreeDescription);
    ASSERT_FALSE(data.empty());
    HM_FILE file = open(data);
    ASSERT_NE(file, 0);

    using Entries = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(listFolder(file, MAGIC_FOLDER | MAGIC_EMITTER), (Entries{{"a", 1}, {"b[2]", 1}, {"f", 0}}));
    EXPECT_EQ(listFolder(file, MAGIC_EMITTER), (Entries{{"a", 1}, {"b[2]", 1}}));
    // The flag paired with the name is 0 for a folder and 1 for an emitter.
    EXPECT_EQ(listFolder(file, MAGIC_FOLDER), (Entries{{"f", 0}}));

    ASSERT_EQ(Magic_GetStaticAtlasCount(file), 2);
    MAGIC_STATIC_ATLAS atlas;
    // Atlas indexes start at 0, so 1 is the second of two; 2 and -1 fall just outside the range.
    ASSERT_EQ(Magic_GetStaticAtlas(file, 1, &atlas), MAGIC_SUCCESS);
    EXPECT_STREQ(atlas.file, "textures/smoke.png");
    EXPECT_EQ(atlas.width, 64);
    EXPECT_EQ(atlas.frames, 1);
    EXPECT_EQ(Magic_GetStaticAtlas(file, 2, &atlas), MAGIC_ERROR);
    EXPECT_EQ(Magic_GetStaticAtlas(file, -1, &atlas), MAGIC_ERROR);

    // Loading is relative to the current folder.
    EXPECT_EQ(Magic_LoadEmitter(file, "c"), 0);
    ASSERT_EQ(Magic_SetCurrentFolder(file, "f"), MAGIC_SUCCESS);
    // Names are now relative to f: the same "c" that failed at the root is found here.
    EXPECT_EQ(listFolder(file, 3), (Entries{{"c", 1}, {"g", 0}}));
    HM_EMITTER c = Magic_LoadEmitter(file, "c");
    EXPECT_NE(c, 0);
    ASSERT_EQ(Magic_SetCurrentFolder(file, "g"), MAGIC_SUCCESS);
    EXPECT_TRUE(listFolder(file, 3).empty());
    // Two steps up lead from f/g to the root, which is why the third is refused.
    ASSERT_EQ(Magic_SetCurrentFolder(file, ".."), MAGIC_SUCCESS);
    ASSERT_EQ(Magic_SetCurrentFolder(file, ".."), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_SetCurrentFolder(file, ".."), MAGIC_ERROR); // above the root
    EXPECT_EQ(Magic_SetCurrentFolder(file, "missing"), MAGIC_ERROR);
    // A leading // starts from the root, whatever the current folder is. The plain // that follows
    // returns there, which loading a and b[2] by bare name depends on.
    ASSERT_EQ(Magic_SetCurrentFolder(file, "//f/g"), MAGIC_SUCCESS);
    ASSERT_EQ(Magic_SetCurrentFolder(file, "//"), MAGIC_SUCCESS);

    HM_EMITTER a = Magic_LoadEmitter(file, "a");
    ASSERT_NE(a, 0);
    MAGIC_POSITION position;
    ASSERT_EQ(Magic_GetEmitterPosition(a, &position), MAGIC_SUCCESS);
    EXPECT_FLOAT_EQ(position.x, 10.f);
    EXPECT_FLOAT_EQ(position.y, 20.f);
    HM_EMITTER b = Magic_LoadEmitter(file, "b[2]");
    EXPECT_NE(b, 0);
    // The name must match in full; b is no shorthand for b[2].
    EXPECT_EQ(Magic_LoadEmitter(file, "b"), 0);
    // The three are c, a and b[2]. The failed loads added nothing.
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 3);

    // Closing the file leaves the loaded emitters working; the file handle is gone.
    EXPECT_EQ(Magic_CloseFile(file), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_CloseFile(file), MAGIC_ERROR);
    EXPECT_EQ(Magic_LoadEmitter(file, "a"), 0);
    EXPECT_EQ(Magic_GetParticlesTypeCount(a), 1);
    EXPECT_TRUE(Magic_Update(a, 20.0));
    EXPECT_EQ(Magic_UnloadEmitter(a), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_UnloadEmitter(a), MAGIC_ERROR);
    EXPECT_EQ(Magic_GetParticlesTypeCount(a), 0);

    // Handles are never reused.
    HM_FILE again = open(data);
    EXPECT_NE(again, file);
}

TEST_F(ParticleFileTest, EveryTruncationIsRefusedEvenWhenTheHeaderAgrees)
{
    std::string data = makeParticles(TreeDescription);
    ASSERT_FALSE(data.empty());
    // Tries two lies for each shorter length: a prefix whose size field agrees with it, and the
    // untouched file passed with too small a length. Below 12 bytes the size field at 8 to 11 is
    // incomplete, so it is left alone.
    for (size_t size = 0; size < data.size(); ++size)
    {
        std::string prefix = data.substr(0, size);
        if (size >= 12)
        {
            putU32(prefix, 8, uint32_t(size)); // a file that lies consistently about its length
        }
        EXPECT_EQ(Magic_OpenFileInMemory(prefix.data(), prefix.size()), 0) << "size " << size;
        // The true file given fewer bytes than it states.
        EXPECT_EQ(Magic_OpenFileInMemory(data.data(), size), 0) << "size " << size;
    }
    // The complete file must open, which shows that the refusals came from the missing bytes.
    EXPECT_NE(open(data), 0);
}

TEST_F(ParticleFileTest, LyingCountsAndMalformedFieldsAreRefused)
{
    // No atlas; one emitter "a" with one particle type: the offsets below follow FORMAT.md.
    std::string data = makeParticles("emitter a\n type\n end\nend\n");
    ASSERT_FALSE(data.empty());
    ASSERT_NE(open(data), 0);
    // The name "a" takes one byte at 23, after its two-byte length at 21, so the emitter body
    // starts at 24. A longer name would shift all offsets from Body on.
    constexpr size_t AtlasCount = 12, RootCount = 16, Kind = 20, NameLength = 21, Body = 24;
    // With Body at 24 these come to 56, 92 and 104.
    constexpr size_t Flags = Body + 32, TypeCount = Body + 68, TypeFlags = Body + 72 + 8;

    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        int width; // bytes written
    };
    // The width keeps a change inside its field: the version is written as two bytes and the kind
    // as one, so the neighbours stay valid. Counts of 2 are plausible by themselves but exceed the
    // single entry or type that the data holds.
    const Case cases[] = {
        {"magic", 0, 0x46464952, 4},
        {"version", 4, 2, 2},
        {"size larger than the memory", 8, uint32_t(data.size() + 1), 4},
        {"atlas count", AtlasCount, 0x7FFFFFFF, 4},
        {"entry count", RootCount, 0xFFFFFFFF, 4},
        {"entry count by one", RootCount, 2, 4},
        {"entry kind", Kind, 7, 1},
        {"empty name", NameLength, 0, 2},
        {"name beyond the file", NameLength, 0xFFFF, 2},
        {"position mode flag", Flags, 2, 1},
        {"type count", TypeCount, 33, 4},
        {"type count beyond the file", TypeCount, 2, 4},
        {"type flags", TypeFlags, 4, 4},
    };
    for (const Case& c : cases)
    {
        // A fresh copy per case, so that just one field is wrong.
        std::string bad = data;
        for (int i = 0; i != c.width; ++i)
        {
            bad[c.at + size_t(i)] = char((c.value >> (8 * i)) & 0xFF);
        }
        EXPECT_EQ(open(bad), 0) << c.what;
    }

    std::string trailing = data + '\0';
    // The stated size is raised along with the data; otherwise the size check could refuse the
    // file before the leftover byte matters.
    putU32(trailing, 8, uint32_t(trailing.size()));
    EXPECT_EQ(open(trailing), 0) << "bytes after the tree";
    EXPECT_EQ(Magic_OpenFileInMemory(nullptr, 100), 0);

    // A slash separates folders in a path and .. means the parent, so entries with such names
    // could not be addressed.
    std::string slash = makeParticles("emitter \"x/y\"\nend\n");
    EXPECT_EQ(open(slash), 0) << "name with a slash";
    std::string dots = makeParticles("folder \"..\"\nend\n");
    EXPECT_EQ(open(dots), 0) << "folder named ..";
    // The frame spans 32 + 33 = 65 pixels across, one more than the atlas width of 64.
    std::string frame = makeParticles("atlas t.png 64 64\nframe 32 32 33 1\n");
    EXPECT_EQ(open(frame), 0) << "frame outside its atlas";
    std::string noFrames = makeParticles("atlas t.png 64 64\n");
    EXPECT_EQ(open(noFrames), 0) << "atlas without frames";
}

TEST_F(ParticleFileTest, FolderNestingIsLimited)
{
    // For depth 2 this yields two "folder f" lines followed by two "end" lines, so each folder
    // lies inside the one before.
    auto nested = [](int depth)
    {
        std::string text;
        for (int i = 0; i != depth; ++i)
        {
            text += "folder f\n";
        }
        for (int i = 0; i != depth; ++i)
        {
            text += "end\n";
        }
        return text;
    };
    // Sixteen levels are the deepest accepted; the next line goes one further.
    EXPECT_NE(open(makeParticles(nested(16))), 0);
    EXPECT_EQ(open(makeParticles(nested(17))), 0);
}

TEST_F(ParticleFileTest, EmittersWithValuesOutOfRangeDoNotLoad)
{
    // The file opens; only the emitters whose values cannot run are refused.
    std::string data = makeParticles(R"(
atlas t.png 64 64
frame 0 0 64 64
emitter good
  type
  end
end
emitter zero_step
  step 0
end
emitter negative_step
  step -20
end
emitter nan_step
  step nan
end
emitter reversed_interval
  interval 500 100
end
emitter long_interval
  interval 0 700000
end
emitter bad_frame
  type
    frame 1
  end
end
emitter bad_atlas
  type
    atlas 1
  end
end
emitter bad_life
  type
    life 0 0
  end
end
emitter bad_shape
  shape circle -3
end
)");
    ASSERT_FALSE(data.empty());
    HM_FILE file = open(data);
    ASSERT_NE(file, 0);
    // The good emitter shows that the broken ones beside it do not spoil the file.
    EXPECT_NE(Magic_LoadEmitter(file, "good"), 0);
    // The file has one atlas with one frame, so index 1 is out of range for both. The interval 500
    // 100 ends before it starts.
    for (const char* name : {"zero_step", "negative_step", "nan_step", "reversed_interval", "long_interval",
                             "bad_frame", "bad_atlas", "bad_life", "bad_shape"})
    {
        EXPECT_EQ(Magic_LoadEmitter(file, name), 0) << name;
    }
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 1);
}

TEST_F(ParticleFileTest, WriterRejectsBadDescriptions)
{
    EXPECT_TRUE(makeParticles("emitter a\n").empty()); // not closed
    EXPECT_TRUE(makeParticles("end\n").empty());       // nothing to close
    EXPECT_TRUE(makeParticles("emitter a\n bogus 1\nend\n").empty());
    EXPECT_TRUE(makeParticles("frame 0 0 1 1\n").empty()); // frame before an atlas
    // An interval takes a start and an end.
    EXPECT_TRUE(makeParticles("emitter a\n interval 1\nend\n").empty());
}

TEST_F(ParticleFileTest, DestroyAllFreesEverything)
{
    std::string data = makeParticles(TreeDescription);
    HM_FILE file = open(data);
    ASSERT_NE(file, 0);
    HM_EMITTER a = Magic_LoadEmitter(file, "a");
    // The duplicate counts as a loaded emitter of its own, hence 2 below.
    ASSERT_NE(Magic_DuplicateEmitter(a), 0);
    EXPECT_EQ(MagicTesting_GetOpenFileCount(), 1);
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 2);
    Magic_DestroyAll();
    EXPECT_EQ(MagicTesting_GetOpenFileCount(), 0);
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 0);
    // The old handle is still passed in, but it no longer names an emitter.
    EXPECT_FALSE(Magic_Update(a, 20.0));
}
