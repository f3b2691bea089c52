// The key-frame service: frame packs read from key-frame files written by tools/make_metadata.py and, once,
// by hand; the running frame that key frames inherit from; the bounds of the sizes a file gives; the
// messages of a missing and a broken file.

#include "Movie/MovieTestKernel.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
MovieKeyFrame frameOf(gx::vec3f anchor, gx::vec3f position, gx::vec3f rotation, gx::vec3f scale,
                      float opacity, float volume)
{
    MovieKeyFrame frame;
    frame.anchorPoint = anchor;
    frame.position = position;
    frame.rotation = rotation;
    frame.scale = scale;
    frame.opacity = opacity;
    frame.volume = volume;
    return frame;
}

std::string show(const MovieKeyFrame& f)
{
    std::ostringstream out;
    const auto v = [&](const gx::vec3f& x) { out << "(" << x.x << " " << x.y << " " << x.z << ") "; };
    out << "anchor ";
    v(f.anchorPoint);
    out << "position ";
    v(f.position);
    out << "rotation ";
    v(f.rotation);
    out << "scale ";
    v(f.scale);
    out << "opacity " << f.opacity << " volume " << f.volume;
    return out.str();
}

// Frames compare by their text, which shows every value.
::testing::AssertionResult sameFrame(const MovieKeyFrame& got, const MovieKeyFrame& want)
{
    if (show(got) == show(want))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got  " << show(got) << "\nwant " << show(want);
}

class KeyFrameManagerTest : public ::testing::Test
{
protected:
    // A pack of the file, or null; the caller destroys it.
    MovieFramePackInterface* request(const char* path)
    {
        kernel.logger().clear();
        return kernel.keyFrames()->getMovieFramePak(kernel.str("pack"), kernel.str(path));
    }

    MovieTestKernel kernel;
};

// Layer 1: a 2D list whose second frame gives only a position and whose third stands for three frames.
// Layer 3: an immutable 2D list of two frames, the first of which inherits from the frame before it in the
// file. Layer 4: a 2D list whose one frame has count 0. Layer 2: a 3D list whose second frame gives no
// volume. Layer 2 also has a time remap.
const char* const SampleFile =
    "\"MaxIndex\": 4,"
    "\"TimeRemap\": [{\"LayerIndex\": 2, \"Times\": [0, 40, 80]}],"
    "\"KeyFrames2D\": ["
    "  {\"LayerIndex\": 1, \"Count\": 5, \"KeyFrame2D\": ["
    "    {\"AnchorPoint\": [1, 2], \"Position\": [3, 4], \"Scale\": [2, 2], \"Rotation\": 0.5,"
    "     \"Opacity\": 0.8, \"Volume\": 0.2},"
    "    {\"Position\": [5, 6]},"
    "    {\"Opacity\": 0.25, \"Count\": 3}]},"
    "  {\"LayerIndex\": 3, \"Immutable\": true, \"KeyFrame2D\": [{\"Position\": [7, 7]}, {\"Opacity\": "
    "0.125}]},"
    "  {\"LayerIndex\": 4, \"KeyFrame2D\": [{\"Position\": [9, 9], \"Count\": 0}]}],"
    "\"KeyFrames3D\": ["
    "  {\"LayerIndex\": 2, \"KeyFrame3D\": ["
    "    {\"Position\": [1, 2, 3], \"Rotation\": [0.25, 0.5, 0.75], \"Volume\": 0.2},"
    "    {\"AnchorPoint\": [1, 1, 1]}]}]";

TEST_F(KeyFrameManagerTest, PackAnswersLayersFramesAndTimeRemaps)
{
    kernel.keyFrameFile("sample.bin", SampleFile);
    MovieFramePackInterface* pack = request("sample.bin");
    ASSERT_NE(pack, nullptr) << kernel.logger().text();

    // Layer indexes run from 1 to MaxIndex.
    EXPECT_FALSE(pack->hasLayer(0));
    EXPECT_TRUE(pack->hasLayer(1));
    EXPECT_TRUE(pack->hasLayer(4));
    EXPECT_FALSE(pack->hasLayer(5));

    const MovieKeyFrame first = frameOf({1, 2, 0}, {3, 4, 0}, {-0.5f, 0, 0}, {2, 2, 1}, 0.8f, 0.2f);
    const MovieKeyFrame moved = frameOf({1, 2, 0}, {5, 6, 0}, {-0.5f, 0, 0}, {2, 2, 1}, 0.8f, 0.2f);
    const MovieKeyFrame faded = frameOf({1, 2, 0}, {5, 6, 0}, {-0.5f, 0, 0}, {2, 2, 1}, 0.25f, 0.2f);
    // The immutable layer's first frame took everything but its position from layer 1's last frame, and
    // its volume starts at 1 (it has no last frame); the second frame is the one kept.
    const MovieKeyFrame still = frameOf({1, 2, 0}, {7, 7, 0}, {-0.5f, 0, 0}, {2, 2, 1}, 0.125f, 1.f);
    // The 3D list's first frame starts from the frame read before it (layer 4's, with count 0).
    const MovieKeyFrame deep = frameOf({1, 2, 0}, {1, 2, 3}, {0.25f, 0.5f, 0.75f}, {2, 2, 1}, 0.125f, 0.2f);
    // Without a volume a 3D frame is back at 1, where the 2D layer 1 kept 0.2.
    const MovieKeyFrame deepAnchored =
        frameOf({1, 1, 1}, {1, 2, 3}, {0.25f, 0.5f, 0.75f}, {2, 2, 1}, 0.125f, 1.f);
    struct Case
    {
        uint32_t layer;
        uint32_t frame;
        bool found;
        MovieKeyFrame want;
    };
    const Case cases[] = {
        {1, 0, true, first}, {1, 1, true, moved}, {1, 2, true, faded},        {1, 3, true, faded},
        {1, 4, true, faded}, {1, 5, false, {}},   {3, 0, true, still},        {3, 10000, true, still},
        {4, 0, false, {}},   {2, 0, true, deep},  {2, 1, true, deepAnchored}, {2, 2, false, {}},
        {0, 0, false, {}},   {5, 0, false, {}},
    };
    for (const Case& c : cases)
    {
        MovieKeyFrame got;
        ASSERT_EQ(pack->getLayerFrame(c.layer, c.frame, got), c.found) << c.layer << ":" << c.frame;
        if (c.found)
        {
            EXPECT_TRUE(sameFrame(got, c.want)) << c.layer << ":" << c.frame;
        }
    }
    EXPECT_EQ(pack->getLayer(1).frames.size(), 5u);
    EXPECT_TRUE(pack->getLayer(3).immutable);
    EXPECT_TRUE(pack->getLayer(3).frames.empty());
    EXPECT_TRUE(pack->getLayer(4).frames.empty());

    struct Remap
    {
        uint32_t layer;
        uint32_t frame;
        bool found;
        float time;
    };
    for (const Remap& r : {Remap{2, 0, true, 0.f}, Remap{2, 2, true, 80.f}, Remap{2, 3, false, 0.f},
                           Remap{1, 0, false, 0.f}, Remap{0, 0, false, 0.f}, Remap{5, 0, false, 0.f}})
    {
        float time = -1.f;
        ASSERT_EQ(pack->getLayerTimeRemap(r.layer, r.frame, time), r.found) << r.layer << ":" << r.frame;
        if (r.found)
        {
            EXPECT_EQ(time, r.time);
        }
    }
    pack->destroy();
}

// A key frame of count 0 adds nothing, and the layer's next key frame starts again from the layer's last
// frame: what the skipped one gave is not carried on (2D and 3D alike).
TEST_F(KeyFrameManagerTest, SkippedKeyFrameLeavesNothingToTheNext)
{
    kernel.keyFrameFile("skip.bin",
                        "\"MaxIndex\": 2,"
                        "\"KeyFrames2D\": [{\"LayerIndex\": 1, \"KeyFrame2D\": ["
                        "  {\"Position\": [1, 1], \"Opacity\": 0.5, \"Rotation\": 0.5},"
                        "  {\"Position\": [2, 2], \"Opacity\": 0.9, \"Rotation\": 0.3, \"Count\": 0},"
                        "  {\"Scale\": [3, 3]}]}],"
                        "\"KeyFrames3D\": [{\"LayerIndex\": 2, \"KeyFrame3D\": ["
                        "  {\"Position\": [1, 1, 1], \"Rotation\": [0.25, 0.5, 0.75]},"
                        "  {\"Position\": [5, 5, 5], \"Rotation\": [1, 1, 1], \"Count\": 0},"
                        "  {\"Opacity\": 0.75}]}]");
    MovieFramePackInterface* pack = request("skip.bin");
    ASSERT_NE(pack, nullptr) << kernel.logger().text();
    struct Case
    {
        uint32_t layer;
        uint32_t frame;
        MovieKeyFrame want;
    };
    const Case cases[] = {
        {1, 0, frameOf({0, 0, 0}, {1, 1, 0}, {-0.5f, 0, 0}, {0, 0, 1}, 0.5f, 1.f)},
        {1, 1, frameOf({0, 0, 0}, {1, 1, 0}, {-0.5f, 0, 0}, {3, 3, 1}, 0.5f, 1.f)},
        {2, 0, frameOf({0, 0, 0}, {1, 1, 1}, {0.25f, 0.5f, 0.75f}, {3, 3, 1}, 0.5f, 1.f)},
        {2, 1, frameOf({0, 0, 0}, {1, 1, 1}, {0.25f, 0.5f, 0.75f}, {3, 3, 1}, 0.75f, 1.f)},
    };
    for (const Case& c : cases)
    {
        MovieKeyFrame got;
        ASSERT_TRUE(pack->getLayerFrame(c.layer, c.frame, got)) << c.layer << ":" << c.frame;
        EXPECT_TRUE(sameFrame(got, c.want)) << c.layer << ":" << c.frame;
    }
    EXPECT_EQ(pack->getLayer(1).frames.size(), 2u);
    EXPECT_EQ(pack->getLayer(2).frames.size(), 2u);
    pack->destroy();
}

TEST_F(KeyFrameManagerTest, EveryRequestReadsTheFileIntoANewPack)
{
    kernel.keyFrameFile("sample.bin", SampleFile);
    MovieFramePackInterface* a = request("sample.bin");
    MovieFramePackInterface* b = request("sample.bin");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(kernel.keyFrames()->countFramePacks(), 2u);
    // The file changes between requests: the next pack has the new frames, the old ones keep theirs.
    kernel.keyFrameFile("sample.bin",
                        "\"MaxIndex\": 1, \"KeyFrames2D\": [{\"LayerIndex\": 1, \"KeyFrame2D\": "
                        "[{\"Opacity\": 0.5}]}]");
    MovieFramePackInterface* c = request("sample.bin");
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->hasLayer(2));
    EXPECT_TRUE(a->hasLayer(4));
    a->destroy();
    b->destroy();
    c->destroy();
    EXPECT_EQ(kernel.keyFrames()->countFramePacks(), 0u);
}

// Writes a key-frame file byte by byte: the body (string table, root record) behind the file header, so
// that the tool and the reader cannot share a fault.
class Bytes
{
public:
    Bytes& u8(uint8_t value)
    {
        m_data.push_back(value);
        return *this;
    }
    Bytes& u32(uint32_t value)
    {
        for (int shift = 0; shift != 32; shift += 8)
        {
            m_data.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }
    Bytes& f32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return u32(bits);
    }
    const std::vector<uint8_t>& data() const { return m_data; }

    // The whole file: magic, version 32, body size, packed size, the zlib stream.
    std::string file() const
    {
        uLongf packedSize = compressBound(static_cast<uLong>(m_data.size()));
        std::vector<uint8_t> packed(packedSize);
        EXPECT_EQ(::compress(packed.data(), &packedSize, m_data.data(), static_cast<uLong>(m_data.size())),
                  Z_OK);
        Bytes header;
        header.u32(0xBABEBEADu)
            .u32(32)
            .u32(static_cast<uint32_t>(m_data.size()))
            .u32(static_cast<uint32_t>(packedSize));
        std::string out(header.data().begin(), header.data().end());
        out.append(reinterpret_cast<const char*>(packed.data()), packedSize);
        return out;
    }

private:
    std::vector<uint8_t> m_data;
};

TEST_F(KeyFrameManagerTest, HandWrittenFileGivesItsFrames)
{
    Bytes body;
    body.u32(0);                                                 // no strings
    body.u8(1).u8(1).u32(2);                                     // root: one attribute, MaxIndex 2
    body.u8(2);                                                  // two include groups
    body.u8(1).u8(2);                                            //   one time remap
    body.u8(2).u8(1).u32(2).u8(2).u8(3).f32(0).f32(10).f32(20);  // layer 2, times 0 10 20
    body.u8(0).u8(0);                                            //   no groups of its own
    body.u8(1).u8(3);                                            //   one 2D key-frame list
    body.u8(1).u8(1).u32(1);                                     //   layer 1
    body.u8(1).u8(2).u8(4);                                      //   one group of two key frames
    body.u8(2).u8(2).f32(3).f32(4).u8(4).f32(0.25f).u8(0).u8(0); // position (3, 4), angle 0.25
    body.u8(2).u8(5).f32(0.5f).u8(7).u32(2).u8(0).u8(0);         // opacity 0.5, count 2
    body.u8(0);                                                  //   no typed groups of the list
    body.u8(0);                                                  // no typed groups of the root
    {
        std::ofstream out(kernel.dir().path() / "hand.bin", std::ios::binary);
        const std::string file = body.file();
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    MovieFramePackInterface* pack = request("hand.bin");
    ASSERT_NE(pack, nullptr) << kernel.logger().text();
    EXPECT_TRUE(pack->hasLayer(2));
    EXPECT_FALSE(pack->hasLayer(3));
    const MovieKeyFrame first = frameOf({0, 0, 0}, {3, 4, 0}, {-0.25f, 0, 0}, {0, 0, 1}, 0.f, 1.f);
    const MovieKeyFrame second = frameOf({0, 0, 0}, {3, 4, 0}, {-0.25f, 0, 0}, {0, 0, 1}, 0.5f, 1.f);
    const MovieKeyFrame* want[] = {&first, &second, &second};
    ASSERT_EQ(pack->getLayer(1).frames.size(), 3u);
    for (uint32_t index = 0; index != 3; ++index)
    {
        MovieKeyFrame got;
        ASSERT_TRUE(pack->getLayerFrame(1, index, got));
        EXPECT_TRUE(sameFrame(got, *want[index])) << index;
    }
    float time = 0.f;
    ASSERT_TRUE(pack->getLayerTimeRemap(2, 2, time));
    EXPECT_EQ(time, 20.f);
    pack->destroy();
}

// Files past a bound are refused whole, with their line, before a pack is taken.
TEST_F(KeyFrameManagerTest, SizesFromTheFileAreBounded)
{
    struct Case
    {
        const char* name;
        std::string members;
        const char* line;
    };
    const auto list = [](uint32_t layer, const std::string& frames, const std::string& extra = "")
    { return "{\"LayerIndex\": " + std::to_string(layer) + extra + ", \"KeyFrame2D\": [" + frames + "]}"; };
    const Case cases[] = {
        {"maxindex.bin", "\"MaxIndex\": 65536",
         "MovieKeyFrameManager: KeyFramesFile 'maxindex.bin' MaxIndex 65536 is above 65535"},
        {"zero.bin", "\"MaxIndex\": 2, \"KeyFrames2D\": [" + list(0, "{}") + "]",
         "MovieKeyFrameManager: KeyFramesFile 'zero.bin' key frames of invalid layer 0 (MaxIndex 2)"},
        {"above.bin", "\"MaxIndex\": 2, \"KeyFrames3D\": [{\"LayerIndex\": 3, \"KeyFrame3D\": [{}]}]",
         "MovieKeyFrameManager: KeyFramesFile 'above.bin' key frames of invalid layer 3 (MaxIndex 2)"},
        {"remapzero.bin", "\"MaxIndex\": 2, \"TimeRemap\": [{\"LayerIndex\": 0, \"Times\": [1]}]",
         "MovieKeyFrameManager: KeyFramesFile 'remapzero.bin' time remap of invalid layer 0 (MaxIndex 2)"},
        {"remapabove.bin", "\"MaxIndex\": 2, \"TimeRemap\": [{\"LayerIndex\": 3, \"Times\": [1]}]",
         "MovieKeyFrameManager: KeyFramesFile 'remapabove.bin' time remap of invalid layer 3 (MaxIndex 2)"},
        {"repeat.bin", "\"MaxIndex\": 1, \"KeyFrames2D\": [" + list(1, "{\"Count\": 4194305}") + "]",
         "MovieKeyFrameManager: KeyFramesFile 'repeat.bin' has more than 4194304 frames"},
        {"sum.bin",
         "\"MaxIndex\": 2, \"KeyFrames2D\": [" + list(1, "{\"Count\": 2}") + "], \"KeyFrames3D\": [" +
             "{\"LayerIndex\": 2, \"KeyFrame3D\": [{\"Count\": 4194303}]}]",
         "MovieKeyFrameManager: KeyFramesFile 'sum.bin' has more than 4194304 frames"},
        // The largest reserve count over repeat counts whose sum passes the bound: room for no more than
        // the bound is asked for before the first repeat count fails the file.
        {"reserve.bin",
         "\"MaxIndex\": 1, \"KeyFrames2D\": [" +
             list(1, "{\"Count\": 4294967295}, {\"Count\": 4294967295}", ", \"Count\": 4294967295") + "]",
         "MovieKeyFrameManager: KeyFramesFile 'reserve.bin' has more than 4194304 frames"},
    };
    for (const Case& c : cases)
    {
        kernel.keyFrameFile(c.name, c.members);
        EXPECT_EQ(request(c.name), nullptr) << c.name;
        const std::vector<std::string> want{c.line,
                                            std::string("MovieKeyFrameManager: can`t load file category "
                                                        "'pack' path '") +
                                                c.name + "'"};
        EXPECT_EQ(kernel.errors(), want) << c.name;
        EXPECT_EQ(kernel.keyFrames()->countFramePacks(), 0u) << c.name;
    }
}

TEST_F(KeyFrameManagerTest, BoundsLeaveWhatFitsAlone)
{
    // The largest layer count; an immutable list's repeat counts add no frames; a reserve count that
    // asks for more than the list's frames gets room for those only.
    kernel.keyFrameFile("fits.bin", "\"MaxIndex\": 65535, \"KeyFrames2D\": ["
                                    "{\"LayerIndex\": 65535, \"Immutable\": true, \"Count\": 4294967295,"
                                    " \"KeyFrame2D\": [{\"Count\": 4294967295, \"Opacity\": 1}]},"
                                    "{\"LayerIndex\": 1, \"Count\": 4294967295, \"KeyFrame2D\": [{}, {}]}]");
    MovieFramePackInterface* pack = request("fits.bin");
    ASSERT_NE(pack, nullptr) << kernel.logger().text();
    EXPECT_TRUE(pack->hasLayer(65535));
    MovieKeyFrame frame;
    ASSERT_TRUE(pack->getLayerFrame(65535, 123456, frame));
    EXPECT_EQ(frame.opacity, 1.f);
    EXPECT_EQ(pack->getLayer(1).frames.size(), 2u);
    EXPECT_LE(pack->getLayer(1).frames.capacity(), 2u);
    pack->destroy();
}

TEST_F(KeyFrameManagerTest, MissingAndBrokenFilesGiveNoPack)
{
    EXPECT_EQ(request("missing.bin"), nullptr);
    EXPECT_EQ(kernel.errors(),
              (std::vector<std::string>{
                  "LoaderEngine::import invalid open bin 'pack':'missing.bin'",
                  "MovieKeyFrameManager: KeyFramesFile 'missing.bin' not found",
                  "MovieKeyFrameManager: can`t load file category 'pack' path 'missing.bin'"}));
    // The loader says nothing of a file of another format (its header does not match).
    kernel.dir().write("broken.bin", "not a metadata file at all");
    EXPECT_EQ(request("broken.bin"), nullptr);
    EXPECT_EQ(kernel.errors(),
              (std::vector<std::string>{
                  "MovieKeyFrameManager: KeyFramesFile invalid parse 'broken.bin' ",
                  "MovieKeyFrameManager: can`t load file category 'pack' path 'broken.bin'"}));
    // A real file cut short inside its compressed body, and its body cut short behind a whole header.
    kernel.keyFrameFile("sample.bin", SampleFile);
    const std::string whole = readFile(kernel.dir().path() / "sample.bin");
    ASSERT_GT(whole.size(), 40u);
    Bytes cutBody;
    cutBody.u32(0).u8(1).u8(1).u32(2).u8(1).u8(1).u8(3).u8(1).u8(1);
    const struct
    {
        const char* name;
        std::string bytes;
        std::string loaderLine;
    } cuts[] = {
        {"cut.bin", whole.substr(0, whole.size() - 8),
         // The header (four words) gives the compressed size the file no longer has.
         "LoaderEngine::loadBinary invlid compress size " + std::to_string(whole.size() - 16 - 8) + " need " +
             std::to_string(whole.size() - 16)},
        {"cutbody.bin", cutBody.file(), "LoaderEngine::loadBinary invlid parse (error)"},
    };
    for (const auto& cut : cuts)
    {
        kernel.dir().write(cut.name, cut.bytes);
        EXPECT_EQ(request(cut.name), nullptr) << cut.name;
        EXPECT_EQ(kernel.errors(),
                  (std::vector<std::string>{
                      cut.loaderLine,
                      std::string("MovieKeyFrameManager: KeyFramesFile invalid parse '") + cut.name + "' ",
                      std::string("MovieKeyFrameManager: can`t load file category 'pack' path '") + cut.name +
                          "'"}))
            << cut.name;
    }
    EXPECT_EQ(kernel.keyFrames()->countFramePacks(), 0u);

    MovieKeyFrameServiceInterface* none = nullptr;
    EXPECT_FALSE(createMovieKeyFrameManager(nullptr));
    EXPECT_TRUE(createMovieKeyFrameManager(&none));
    destroyMovieKeyFrameManager(none);
}
} // namespace
