// Hit-mask and shape resources loaded from resource files by the resource manager: masks made by
// tools/make_hitmask.py (from ImageMagick's alpha or from bytes the test writes), the point and radius
// tests and their levels, the codec found at conversion, a converter, and the failures of the compile.

#include "Codecs/CodecFactory.h"
#include "Codecs/ConverterInterface.h"
#include "Codecs/PickDecoder.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Resources/HitMaskKernel.h"
#include "Resources/ResourceHIT.h"
#include "Resources/ResourceShape.h"
#include "Support/CopyConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// The 4 x 2 mask: row 0 is 0, 10, 200, 255; row 1 is 0, 0, 0, 128.
const std::string s_table("\x00\x0a\xc8\xff\x00\x00\x00\x80", 8);

// Fixture for the hit-mask tests: each test writes mask files through the kernel, takes resources
// with compiled(), and TearDown gives back what is still referenced while the kernel is alive. The
// pointers in held are borrowed; the fixture does not delete them.
class HitMasks : public testing::Test
{
protected:
    // The hit-mask resource of one record over the mask file, compiled (one reference taken).
    ResourceHIT* compiled(const std::string& file, const std::string& name = "hit")
    {
        // The record file is named after the resource, so two calls with different names do not
        // write over each other's file. The checks here are EXPECT because gtest's ASSERT macros
        // return without a value, which this method cannot do; callers test the pointer
        // themselves.
        EXPECT_TRUE(kernel.loadRecords({HitMaskKernel::hitRecord(name, file)}, name + ".bin"));
        auto* hit = kernel.findAs<ResourceHIT>(name.c_str());
        EXPECT_NE(hit, nullptr);
        if (hit != nullptr)
        {
            // The first reference is what compiles the resource. A result of 1 means the compile
            // worked; a failed one answers 0 and leaves no reference, so the logged errors are
            // printed with the mismatch.
            EXPECT_EQ(hit->incrementReference(), 1u) << testing::PrintToString(kernel.errorLines());
            // Recorded even when the compile failed, which is why TearDown looks at the count
            // before it releases.
            held.push_back(hit);
        }
        return hit;
    }

    // Runs before the members are destroyed, so the resources can still reach the kernel's
    // services while they release.
    void TearDown() override
    {
        for (ResourceHIT* hit : held)
        {
            // A test may already have dropped its reference, or dropped it and taken another. One
            // release per resource is enough because compiled() takes a single reference.
            if (hit->countReference() != 0)
            {
                hit->decrementReference();
            }
        }
    }

    HitMaskKernel kernel;
    std::vector<ResourceHIT*> held;
};

// Covers the header values, the layout of the buffer and testPoint. A point is cut down to its
// pixel, and the pixel's byte must be greater than the threshold made from alphaTest.
TEST_F(HitMasks, PointTestsOfTheFourByTwoMaskAtEachAlphaTest)
{
    kernel.mask("table.hit", s_table, 4, 2);
    ResourceHIT* hit = compiled("table.hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->getCodecType(), kernel.str("hitPick"));
    EXPECT_EQ(hit->getWidth(), 4u);
    EXPECT_EQ(hit->getHeight(), 2u);
    // 4 x 2, then 2 x 1, then 1 x 0 which the tool does not write.
    EXPECT_EQ(hit->getMipLevels(), 2u);
    // One byte a pixel with the levels back to back: 4 x 2 gives 8 and 2 x 1 gives 2, so 10.
    EXPECT_EQ(hit->getBufferSize(), 10u);
    ASSERT_NE(hit->getBuffer(), nullptr);
    // Level 0 comes first in the buffer. The string is built with an explicit length of 8 because
    // the mask holds zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hit->getBuffer()), 8), s_table);

    // Traced with s_table: (2.9, 0.1) is column 2 of row 0, 200 > 127, so it hits; (1, 0) is 10
    // and misses; (3, 1.5) is column 3 of row 1, 128 > 127, a hit by one. The right and bottom
    // edges are outside: x = 4 and y = 2 miss although the bytes next to them are set.
    const struct
    {
        gx::vec2f point;
        float alphaTest;
        bool expected;
    } cases[] = {
        // Threshold 127.
        {{2.9f, 0.1f}, 0.5f, true},
        {{1.0f, 0.0f}, 0.5f, false},
        {{3.0f, 1.5f}, 0.5f, true},
        {{4.0f, 0.0f}, 0.5f, false},
        {{-0.1f, 0.f}, 0.5f, false},
        {{2.0f, 2.0f}, 0.5f, false},
        // Threshold 255 refuses even 255; threshold 0 takes any byte above 0.
        {{3.0f, 0.0f}, 1.0f, false},
        {{3.5f, 1.0f}, 1.0f, false},
        {{1.0f, 0.0f}, 0.f, true},
        {{0.0f, 0.0f}, 0.f, false},
        {{0.5f, 1.5f}, 0.f, false},
        // Just below 10/255 still takes 10; 10/255 itself no longer does.
        {{1.5f, 0.5f}, 9.5f / 255.f, true},
        {{1.5f, 0.5f}, 10.5f / 255.f, false},
        // Points that are not numbers are outside.
        {{std::nanf(""), 0.f}, 0.f, false},
        {{1.f, std::numeric_limits<float>::infinity()}, 0.f, false},
        {{1e30f, 0.f}, 0.f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " at " << c.alphaTest);
        EXPECT_EQ(hit->testPoint(c.point, c.alphaTest), c.expected);
    }
}

// An 8 x 8 mask with one opaque pixel at (1, 1): each level's 2 x 2 maximum keeps it, in the pixel
// (0, 0) of levels 1 to 3, so the level a radius reads shows in the answers at (0, 0) and at (2, 2).
TEST_F(HitMasks, TheRadiusChoosesTheLevelItReads)
{
    // 64 zero bytes, one for each pixel, row after row; the pixel at column 1 of row 1 is byte 9.
    std::string alpha(64, '\0');
    alpha[1 * 8 + 1] = '\xff';
    kernel.mask("dot.hit", alpha, 8, 8);
    ResourceHIT* hit = compiled("dot.hit");
    ASSERT_NE(hit, nullptr);
    // The sides go 8, 4, 2, 1, which makes four levels.
    ASSERT_EQ(hit->getMipLevels(), 4u);
    const float nan = std::nanf("");
    // The level comes from log2 of the radius and the centre is scaled down to it. At (2, 2),
    // level 1 reads its pixel (1, 1), which is clear, and level 2 reads (0, 0), which is set; so
    // false there means level 0 or 1 and true means level 2 or 3. At (0, 0), level 0 is clear and
    // the higher ones are set. The distance check comes out of the same table: x = -3 is accepted
    // at radius 3, while x = 11.5 is past 8 + 3 = 11.
    const struct
    {
        gx::vec2f centre;
        float radius;
        bool expected;
        const char* why;
    } cases[] = {
        {{0.f, 0.f}, 1.f, false, "r = 1 reads level 0"},
        {{0.f, 0.f}, 0.6f, false, "0.5 < r < 2 reads level 0"},
        {{1.f, 1.f}, 1.f, true, "level 0 has the pixel"},
        {{0.f, 0.f}, 3.f, true, "r = 3 reads level 1 (log2 3 = 1.58)"},
        {{2.f, 2.f}, 3.f, false, "level 1 at (1, 1) is clear"},
        {{2.f, 2.f}, 5.f, true, "r = 5 reads level 2"},
        {{2.f, 2.f}, 4.f, true, "r = 4 reads level 2"},
        {{2.f, 2.f}, 3.999f, false, "r just below 4 reads level 1"},
        {{0.f, 0.f}, 2.f, true, "r = 2 reads level 1"},
        {{0.f, 0.f}, 1.999f, false, "r just below 2 reads level 0"},
        {{2.f, 2.f}, 0.25f, true, "r = 0.25 reads the last level"},
        {{2.f, 2.f}, 0.5f, true, "r = 0.5 reads the last level"},
        {{2.f, 2.f}, 0.f, true, "r = 0 reads the last level"},
        {{2.f, 2.f}, -3.f, false, "a radius of -3 refuses a centre at less than 3"},
        {{0.f, 0.f}, -0.f, true, "r = -0 reads the last level"},
        {{2.f, 2.f}, nan, true, "a radius that is not a number reads the last level"},
        {{2.f, 2.f}, 1e30f, true, "a radius beyond the levels reads the last"},
        {{-3.f, 0.f}, 3.f, true, "a centre within the radius left of the mask reads column 0"},
        {{-3.5f, 0.f}, 3.f, false, "farther than the radius"},
        {{11.5f, 2.f}, 3.f, false, "farther than the radius beyond the right edge"},
        {{nan, 0.f}, 3.f, false, "a centre that is not a number"},
        {{0.f, std::numeric_limits<float>::infinity()}, nan, false, "a centre at infinity"},
    };
    for (const auto& c : cases)
    {
        // The reason text is the trace, so a failing row tells which rule broke.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(hit->testRadius(c.centre, c.radius, 0.5f), c.expected);
    }
}

// Unlike testPoint, the radius test accepts a centre on the edge or a little past it, so the
// scaled coordinate can equal the width or height. It has to be brought back to the last column or
// row, or the read would land in the next row or behind the level.
TEST_F(HitMasks, ACentreOnTheRightOrBottomEdgeReadsTheLastColumnOrRow)
{
    kernel.mask("table.hit", s_table, 4, 2);
    ResourceHIT* hit = compiled("table.hit");
    ASSERT_NE(hit, nullptr);
    // Level 0 (r = 1): x = 4 is the width, read as column 3.
    EXPECT_TRUE(hit->testRadius(gx::vec2f(4.f, 0.f), 1.f, 0.5f));
    // Column 3 of row 1 is 128, just above the threshold of 127 that 0.5 gives.
    EXPECT_TRUE(hit->testRadius(gx::vec2f(4.f, 2.f), 1.f, 0.5f));
    // The same pixel against 0.6: the threshold is about 153 and 128 is not above it. Together
    // with the line before, this pins the byte that was read to the 128 and not the 255 of row 0.
    EXPECT_FALSE(hit->testRadius(gx::vec2f(4.f, 2.f), 1.f, 0.6f));
    // Column 1 of the last row is 0, which does not pass even a threshold of 0.
    EXPECT_FALSE(hit->testRadius(gx::vec2f(1.f, 2.f), 1.f, 0.f));
    // Level 1 (2 x 1): (4, 2) is its pixel (1, 0), the maximum of 200, 255, 0 and 128.
    EXPECT_TRUE(hit->testRadius(gx::vec2f(4.f, 2.f), 2.f, 0.99f));
}

// A mask one pixel wide with four levels (--levels writes the empty ones): the radius tests read only
// the levels that have pixels, and stay inside the buffer.
TEST_F(HitMasks, ANarrowMaskReadsItsLastLevelWithPixels)
{
    // One column of eight rows, of which rows 2 and 3 are opaque. The last argument asks for four
    // levels, although halving a width of 1 leaves nothing across.
    kernel.mask("narrow.hit", std::string("\x00\x00\xff\xff\x00\x00\x00\x00", 8), 1, 8, 4);
    ResourceHIT* hit = compiled("narrow.hit");
    ASSERT_NE(hit, nullptr);
    ASSERT_EQ(hit->getMipLevels(), 4u);
    // The eight bytes are all level 0; the other three levels add none, so an offset to one of
    // them would point at the end of the buffer.
    EXPECT_EQ(hit->getBufferSize(), 8u);
    // Drops what loading and compiling wrote, so the check at the end sees the lines of the radius
    // tests alone.
    kernel.logger().clear();
    // By radius these would choose the last level (0.25, 0 and 100) or level 1 (3), and each of
    // those is empty here. All four must fall back to level 0.
    for (float radius : {0.25f, 0.f, 100.f, 3.f})
    {
        SCOPED_TRACE(radius);
        // Level 0 is the only level with a pixel across.
        EXPECT_TRUE(hit->testRadius(gx::vec2f(0.f, 2.5f), radius, 0.5f));
        // Row 6 is clear, which shows that the hit above comes from reading the pixel and not from
        // an answer that is always true.
        EXPECT_FALSE(hit->testRadius(gx::vec2f(0.f, 6.f), radius, 0.5f));
    }
    // Falling back from an empty level is normal and writes no error.
    EXPECT_TRUE(kernel.errorLines().empty()) << testing::PrintToString(kernel.errorLines());
}

// Runs a real picture through the whole path: ImageMagick draws it, its alpha goes to the mask
// tool as raw bytes, and the resource reads the result.
TEST_F(HitMasks, AMaskFromAnImagesAlphaAsConvertExtractsIt)
{
    // A 16 x 4 picture: transparent on the left half, opaque on the right.
    kernel.picture("half.png", 16, 4, "xc:none -fill white -draw 'rectangle 8,0 15,3'");
    // "-alpha extract" turns the alpha channel into grey, and "gray:-" writes it to standard
    // output without a header, one byte a pixel at depth 8.
    const std::string alpha = captureOutput("convert '" + kernel.path("half.png") + "' -alpha extract -depth 8 gray:-");
    // 16 x 4 pixels. A failed convert would show here and not as a puzzling mask later on.
    ASSERT_EQ(alpha.size(), 64u);
    kernel.mask("half.hit", alpha, 16, 4);
    ResourceHIT* hit = compiled("half.hit");
    ASSERT_NE(hit, nullptr);
    // 7.9 is cut to column 7, the last transparent one; 8 is the first opaque one.
    EXPECT_FALSE(hit->testPoint(gx::vec2f(7.9f, 2.f), 0.5f));
    EXPECT_TRUE(hit->testPoint(gx::vec2f(8.f, 2.f), 0.5f));
    EXPECT_FALSE(hit->testPoint(gx::vec2f(8.f, std::nanf("")), 0.5f));
    // Level 2 (4 x 1): its pixel 1 covers columns 4 to 7, all clear.
    EXPECT_FALSE(hit->testRadius(gx::vec2f(6.f, 2.f), 4.f, 0.5f));
    // On level 2 a centre of x = 8 falls in pixel 2, which covers the opaque columns 8 to 11.
    EXPECT_TRUE(hit->testRadius(gx::vec2f(8.f, 2.f), 4.f, 0.5f));
}

// The object outlives its levels: at a count of 0 the buffer is gone but the pointer stays usable,
// the queries answer null or false and log it, and the next reference compiles from the file
// again.
TEST_F(HitMasks, ReleaseFreesTheLevelsAndAReferenceCompilesThemAgain)
{
    kernel.mask("table.hit", s_table, 4, 2);
    ResourceHIT* hit = compiled("table.hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->decrementReference(), 0u);
    EXPECT_FALSE(hit->isCompile());
    EXPECT_EQ(hit->getBufferSize(), 0u);
    // Cleared so that the two messages looked for below must come from the calls that follow.
    kernel.logger().clear();
    EXPECT_EQ(hit->getBuffer(), nullptr);
    EXPECT_FALSE(hit->testPoint(gx::vec2f(3.f, 0.f), 0.5f));
    EXPECT_FALSE(hit->testRadius(gx::vec2f(3.f, 0.f), 1.f, 0.5f));
    EXPECT_TRUE(kernel.logger().contains("ResourceHIT::getHitBuffer_ hit hit file table.hit invalid get level buffer 0:2"));
    EXPECT_TRUE(kernel.logger().contains("ResourceHIT::testRadius hit hit file table.hit invalid get level buffer 0:2"));
    // This reference is given back by TearDown, since the resource is still in held from the first
    // compile.
    EXPECT_EQ(hit->incrementReference(), 1u);
    EXPECT_TRUE(hit->testPoint(gx::vec2f(3.f, 0.f), 0.5f));
}

// The codec comes from the record, else from the extension at conversion; the converter's output
// becomes the path.
TEST_F(HitMasks, CodecsAndConverterAtConversion)
{
    kernel.mask("table.hit", s_table, 4, 2);
    // The same mask bytes under an extension that has no codec, so the three records differ in how
    // the codec is found and not in the data.
    kernel.dir().write("table.mask", readFile(kernel.path("table.hit")));
    ASSERT_TRUE(kernel.loadRecords({HitMaskKernel::hitRecord("byExtension", "table.hit"),
                                    HitMaskKernel::hitRecord("named", "table.mask", "hitPick"),
                                    HitMaskKernel::hitRecord("unknown", "table.mask"),
                                    HitMaskKernel::hitRecord("empty", "")}));
    // No reference has been taken yet: the codec type is settled while the records load.
    EXPECT_EQ(kernel.findAs<ResourceHIT>("byExtension")->getCodecType(), kernel.str("hitPick"));
    EXPECT_EQ(kernel.findAs<ResourceHIT>("named")->getCodecType(), kernel.str("hitPick"));
    EXPECT_TRUE(kernel.findAs<ResourceHIT>("unknown")->getCodecType().empty());
    const std::vector<std::string> lines = kernel.errorLines();
    // Counted and not just searched for, so a message written twice fails as well.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "ResourceHIT: 'unknown' you must determine codec for file 'table.mask'"),
              1)
        << testing::PrintToString(lines);
    // The resource is kept: validity is only whether the file is there.
    EXPECT_TRUE(kernel.findAs<ResourceHIT>("named")->isValid());
    EXPECT_FALSE(kernel.findAs<ResourceHIT>("empty")->isValid());
    // Compiling shows that the codec named in the record really decodes the file, whatever its
    // extension.
    EXPECT_EQ(kernel.findAs<ResourceHIT>("named")->incrementReference(), 1u);
    EXPECT_TRUE(kernel.findAs<ResourceHIT>("named")->testPoint(gx::vec2f(3.f, 0.f), 0.5f));
    // This resource did not come through compiled(), so TearDown does not know of it and the test
    // releases it itself.
    kernel.findAs<ResourceHIT>("named")->decrementReference();
}

TEST_F(HitMasks, AConverterTurnsTheFileIntoTheOneThatIsDecoded)
{
    // The converter lives on the stack and is registered by address, so it must be unregistered at
    // the end of the test, before it goes out of scope and while the kernel still exists.
    CopyConverter copy(kernel.provider(), ".hit");
    kernel.converters()->registerConverter(kernel.str("copy"), &copy);
    kernel.mask("source.hit", s_table, 4, 2);
    // The mask under an extension of its own; the converter makes "table.hit" from it.
    kernel.dir().write("table.src", readFile(kernel.path("source.hit")));
    ASSERT_TRUE(kernel.loadRecords({HitMaskKernel::hitRecord("converted", "table.src", "", "copy"),
                                    HitMaskKernel::hitRecord("missing", "table.src", "", "nothing")}));
    auto* converted = kernel.findAs<ResourceHIT>("converted");
    // The path was "table.src" in the record. The codec is then found from the new extension,
    // which is why the record could leave it empty.
    EXPECT_EQ(converted->getFilePath(), kernel.str("table.hit"));
    EXPECT_EQ(converted->getCodecType(), kernel.str("hitPick"));
    ASSERT_EQ(converted->incrementReference(), 1u);
    EXPECT_TRUE(converted->testPoint(gx::vec2f(2.f, 0.f), 0.5f));
    converted->decrementReference();
    const std::vector<std::string> lines = kernel.errorLines();
    // Both lines are there although the test takes no reference to "missing": an unknown converter
    // is reported during the load.
    for (const char* line : {"ResourceHIT::convert: 'missing' can't convert 'table.src':'nothing'",
                             "ResourceHIT::_compile: 'missing' - hit file convert 'nothing' not found"})
    {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << testing::PrintToString(lines);
    }
    kernel.converters()->unregisterConverter(kernel.str("copy"));
}

// A pick decoder that claims levels its decode does not fill: the mask's bytes are fewer than the sum of
// its levels.
class ShortPickDecoder final : public PickDecoder
{
public:
    // Writes at most four bytes, even into a larger buffer, and returns how many it wrote.
    size_t decode(void* buffer, size_t size) override
    {
        std::memset(buffer, 0xff, size < 4 ? size : 4);
        return size < 4 ? size : 4;
    }

protected:
    bool _initialize() override
    {
        // Seven levels from 64 x 64 down to 1 x 1 need 4096 + 1024 + 256 + 64 + 16 + 4 + 1 = 5461
        // bytes, while the claimed size is 4. As decode also returns 4, comparing those two finds
        // nothing; the sum of the levels has to be checked, or a point test would read past the
        // buffer.
        m_dataInfo.width = 64;
        m_dataInfo.height = 64;
        m_dataInfo.mipmaplevel = 7;
        m_dataInfo.mipmapsize = 4;
        return true;
    }
};

// Five ways for a compile to fail, each with its own message. After each one the count is 0, the
// resource is not compiled, holds no bytes and answers false.
TEST_F(HitMasks, CompileFailuresAreLoggedAndLeaveNoReference)
{
    kernel.mask("table.hit", s_table, 4, 2);
    std::string broken = readFile(kernel.path("table.hit"));
    // The compressed levels, damaged: the header still fits.
    for (size_t at = 28; at != broken.size(); ++at)
    {
        broken[at] = static_cast<char>(broken[at] ^ 0x5a);
    }
    kernel.dir().write("broken.hit", broken);
    // The bytes are a good mask; only the codec named in the record is of the wrong kind.
    kernel.dir().write("picture.hit", readFile(kernel.path("table.hit")));
    // Created here and destroyed here: unregistering takes the factory out of the codec service,
    // and destroy() at the end of the test gives it up.
    auto* factory = new DecoderFactory<ShortPickDecoder>(kernel.provider(), kernel.str("shortPick"));
    kernel.m_codecs->registerDecoder(kernel.str("shortPick"), factory);
    ASSERT_TRUE(kernel.loadRecords({HitMaskKernel::hitRecord("gone", "gone.hit"),
                                    HitMaskKernel::hitRecord("broken", "broken.hit"),
                                    HitMaskKernel::hitRecord("image", "picture.hit", "pngImage"),
                                    HitMaskKernel::hitRecord("nothing", "table.hit", "noCodec"),
                                    HitMaskKernel::hitRecord("short", "table.hit", "shortPick")}));
    // In the "broken" line, 0 is what the damaged data decoded to and 10 is the size the header
    // promised.
    const struct
    {
        const char* name;
        const char* line;
    } cases[] = {
        {"gone", "ResourceHIT::_compile: 'gone' - hit file 'gone.hit' not found"},
        {"broken", "ResourceHIT::_compile broken invalid decode hit broken.hit size 0 (10)"},
        {"image", "ResourceHIT::_compile: 'image' - hit file 'picture.hit' invalid create decoder 'pngImage'"},
        {"nothing", "ResourceHIT::_compile: 'nothing' - hit file 'table.hit' invalid create decoder 'noCodec'"},
        {"short",
         "ResourceHIT::_compile short invalid decode hit table.hit levels 64x64 with 7 levels, level data size 4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the lines of the load and of the previous case, so the count of 1 belongs to this
        // compile.
        kernel.logger().clear();
        auto* hit = kernel.findAs<ResourceHIT>(c.name);
        ASSERT_NE(hit, nullptr);
        // A successful first reference would answer 1.
        EXPECT_EQ(hit->incrementReference(), 0u);
        EXPECT_FALSE(hit->isCompile());
        EXPECT_EQ(hit->getBufferSize(), 0u);
        const std::vector<std::string> lines = kernel.errorLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1) << testing::PrintToString(lines);
        EXPECT_FALSE(hit->testRadius(gx::vec2f(0.f, 0.f), 0.25f, 0.f));
    }
    // The resources end first, then the decoder is unregistered and its factory destroyed, so
    // nothing that could ask for the codec is left when it goes.
    kernel.endResources();
    kernel.m_codecs->unregisterDecoder(kernel.str("shortPick"));
    factory->destroy();
}

// The polygon belongs to the loaded record and not to the compiled state, so it can be read before
// the first reference and after the last one.
TEST(ShapeResource, KeepsItsPolygonFromTheRecordThroughReleases)
{
    HitMaskKernel kernel;
    ASSERT_TRUE(kernel.loadRecords({resourceRecord("Meta_ResourceShape", "shape", "ResourceShape",
                                                   "\"Polygon\": [[0, 0], [10, 0], [10, 5]]")}));
    auto* shape = kernel.findAs<ResourceShape>("shape");
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->isValid());
    const std::vector<gx::vec2f> expected{{0.f, 0.f}, {10.f, 0.f}, {10.f, 5.f}};
    // The whole outer ring is compared: three points, in the order of the record, with no closing
    // point added.
    EXPECT_EQ(std::vector<gx::vec2f>(shape->getPolygon().outer().begin(), shape->getPolygon().outer().end()),
              expected);
    EXPECT_EQ(shape->incrementReference(), 1u);
    EXPECT_EQ(shape->decrementReference(), 0u);
    // Released now, yet the ring below must be the same as before.
    EXPECT_FALSE(shape->isCompile());
    EXPECT_EQ(std::vector<gx::vec2f>(shape->getPolygon().outer().begin(), shape->getPolygon().outer().end()),
              expected);
}
} // namespace
} // namespace Ostrel::Tests
