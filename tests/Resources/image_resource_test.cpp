// Image resources loaded from resource files through the resource manager and compiled into textures of
// the recording render system.

#include "Resources/ImageResourceKernel.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceImageCombineRGBAndAlpha.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceImageMultiplyRGBAndAlpha.h"
#include "Resources/ResourceImageSolid.h"
#include "Resources/ResourceImageSubstract.h"
#include "Resources/ResourceInternalObject.h"
#include "Resources/ResourceVisitor.h"
#include "Resources/ResourceWindow.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The do/while makes the macro one statement, so it can stand in an unbraced if. The value is
// evaluated once for each component, so pass an expression without side effects.
#define EXPECT_VEC2(v, ex, ey)                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        EXPECT_FLOAT_EQ((v).x, ex);                                                                          \
        EXPECT_FLOAT_EQ((v).y, ey);                                                                          \
    } while (false)
#define EXPECT_VEC4(v, ex, ey, ez, ew)                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        EXPECT_FLOAT_EQ((v).x, ex);                                                                          \
        EXPECT_FLOAT_EQ((v).y, ey);                                                                          \
        EXPECT_FLOAT_EQ((v).z, ez);                                                                          \
        EXPECT_FLOAT_EQ((v).w, ew);                                                                          \
    } while (false)

// Fixture with a kernel over the recording render system, which keeps a trace of calls and the
// bytes of its images in place of a device. The system is declared after the kernel and so is
// destroyed before it; kernel.tearDown() has to run first, while both exist.
class ImageResourceTest : public ::testing::Test
{
protected:
    void SetUp() override { kernel.setUp(&system); }
    void TearDown() override { kernel.tearDown(); }

    // Takes one reference (compiling on the first); null when the compile failed.
    template <class T = ResourceImage> T* take(const char* name)
    {
        // getResource takes the reference. The cast gives null for a failed compile and also for a
        // resource that is not a T, so ask for the kind the record declares.
        ResourceReference* resource = kernel.m_resources->getResource(kernel.str(name));
        return dynamic_cast<T*>(resource);
    }
    // Gives back one reference from take(). The pointer must not be null, so check the result of
    // take() first.
    void give(ResourceReference* resource) { resource->decrementReference(); }

    bool anyLineContains(const std::string& text) { return kernel.logger().contains(text); }

    // The error lines since the last clear, without the manager's closing line of a failed compile.
    std::vector<std::string> errors() { return kernel.errorLines(); }

    // The cast needs no check because each texture in these tests is made by the recording system.
    // The result is borrowed and lasts as long as the texture's image.
    RecordingImage* imageOf(const RenderTexturePtr& texture)
    {
        return static_cast<RecordingImage*>(texture->getImage().get());
    }

    // Every lock the recording system granted was unlocked again.
    bool locksBalanced()
    {
        // The trace is matched by text. " lock " with its leading space does not match inside
        // "unlock", so a line counts on one side at most, and a lock that failed is left out
        // because there is nothing to unlock.
        size_t locks = 0;
        size_t unlocks = 0;
        for (const std::string& line : system.calls())
        {
            if (line.find(" lock ") != std::string::npos && line.find("failed") == std::string::npos)
            {
                ++locks;
            }
            if (line.find(" unlock") != std::string::npos)
            {
                ++unlocks;
            }
        }
        return locks == unlocks;
    }

    ImageResourceKernel kernel;
    RecordingRenderSystem system;
};

// One image record and what it must compile to. The fields are JSON members added to the record;
// uvTexture is the part of the texture the picture fills, and uv is the record's rectangle inside
// that part.
struct DefaultCase
{
    const char* label;
    const char* fields;
    uint32_t hwWidth;
    uint32_t hwHeight;
    gx::vec4f uvTexture;
    gx::vec4f uv;
    gx::vec2f size;
    gx::vec2f maxSize;
};

// The 100 x 50 picture lands in a 128 x 64 texture, so it fills 100/128 = 50/64 = 0.78125 of each
// side. "half" scales its UV by that, 0.5 * 0.78125 = 0.390625, and is 50 wide. "rotated" swaps
// the sides, which shows in the maximum size, 50 x 100. In "maxsize" the 0 makes the whole given
// size void and the picture's is used. "texturesize" asks for at least 300.7 across, so 512, and
// 100/512 = 0.1953125; its height of 10 is below the picture's 50 and changes nothing.
TEST_F(ImageResourceTest, DefaultImageSizesAndRectangles)
{
    kernel.picture("pic.png", 100, 50, "xc:'rgba(255,0,0,0.5)'");
    const std::vector<DefaultCase> cases = {
        {"plain", "", 128, 64, {0, 0, 0.78125f, 0.78125f}, {0, 0, 0.78125f, 0.78125f}, {100, 50}, {100, 50}},
        {"half",
         "\"UV\": [0, 0, 0.5, 1]",
         128,
         64,
         {0, 0, 0.78125f, 0.78125f},
         {0, 0, 0.390625f, 0.78125f},
         {50, 50},
         {100, 50}},
        {"rotated",
         "\"UV\": [0, 0, 0.5, 1], \"UVRotate\": true",
         128,
         64,
         {0, 0, 0.78125f, 0.78125f},
         {0, 0, 0.390625f, 0.78125f},
         {50, 50},
         {50, 100}},
        {"maxsize",
         "\"MaxSize\": [200, 0]",
         128,
         64,
         {0, 0, 0.78125f, 0.78125f},
         {0, 0, 0.78125f, 0.78125f},
         {100, 50},
         {100, 50}},
        {"given",
         "\"MaxSize\": [300, 20]",
         128,
         64,
         {0, 0, 0.78125f, 0.78125f},
         {0, 0, 0.78125f, 0.78125f},
         {100, 50},
         {300, 20}},
        {"texturesize",
         "\"TextureSize\": [300.7, 10]",
         512,
         64,
         {0, 0, 0.1953125f, 0.78125f},
         {0, 0, 0.1953125f, 0.78125f},
         {100, 50},
         {100, 50}},
    };
    std::vector<std::string> records;
    for (const DefaultCase& c : cases)
    {
        records.push_back(imageRecord(c.label, "pic.png", c.fields));
    }
    // All records share one picture and are loaded together; the label serves as the resource
    // name.
    ASSERT_TRUE(kernel.loadRecords(records));
    for (const DefaultCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Two compiles in a row give the same answers (a rotated image included).
        for (int round = 0; round != 2; ++round)
        {
            auto* image = take<ResourceImageDefault>(c.label);
            ASSERT_NE(image, nullptr) << kernel.logger().text();
            ASSERT_NE(image->getTexture(), nullptr);
            EXPECT_EQ(image->getTexture()->getHWWidth(), c.hwWidth);
            EXPECT_EQ(image->getTexture()->getHWHeight(), c.hwHeight);
            EXPECT_VEC4(image->getUVTexture(), c.uvTexture.x, c.uvTexture.y, c.uvTexture.z, c.uvTexture.w);
            EXPECT_VEC4(image->getUV(), c.uv.x, c.uv.y, c.uv.z, c.uv.w);
            EXPECT_VEC2(image->getSize(), c.size.x, c.size.y);
            EXPECT_VEC2(image->getMaxSize(), c.maxSize.x, c.maxSize.y);
            EXPECT_TRUE(image->isAlpha());
            EXPECT_STREQ(image->getCodecType().c_str(), "pngImage");
            // The sole reference, so this releases the image and its texture pointer must be null
            // afterwards.
            give(image);
            EXPECT_FALSE(image->isCompile());
            EXPECT_EQ(image->getTexture(), nullptr);
        }
    }
    EXPECT_TRUE(errors().empty()) << kernel.logger().text();
}

TEST_F(ImageResourceTest, HostileTextureSizesBoundNothingOrTheLargestTexture)
{
    // A size that is no number, or not above 0, asks for no lower bound: the texture is the picture's. One
    // of 1e30 is taken as the largest bound, 65536, which no device makes.
    kernel.picture("pic.png", 100, 50, "xc:red");
    // The loads themselves must succeed with these numbers; they take effect when the image
    // compiles.
    ASSERT_TRUE(kernel.loadRecords({imageRecord("nan", "pic.png", "\"TextureSize\": [NaN, NaN]"),
                                    imageRecord("negative", "pic.png", "\"TextureSize\": [-300.5, -1e30]"),
                                    imageRecord("huge", "pic.png", "\"TextureSize\": [1e30, 10]")}));
    for (const char* name : {"nan", "negative"})
    {
        SCOPED_TRACE(name);
        auto* image = take<ResourceImageDefault>(name);
        ASSERT_NE(image, nullptr) << kernel.logger().text();
        // The same 128 x 64 that the picture gets when no size is given.
        EXPECT_EQ(image->getTexture()->getHWWidth(), 128u);
        EXPECT_EQ(image->getTexture()->getHWHeight(), 64u);
        give(image);
    }
    EXPECT_TRUE(errors().empty()) << kernel.logger().text();
    // The width is cut to 65536 and the recording system refuses it, so the compile fails and
    // leaves no resource to give back.
    EXPECT_EQ(take("huge"), nullptr);
    // The two lines show both stages: the texture was asked for as 65536 by the picture's 50, and
    // the image as 65536 x 64 after the height was rounded up to a power of two.
    EXPECT_TRUE(anyLineContains("RenderEngine::createTexture_ couldn't create image 65536x64"))
        << kernel.logger().text();
    EXPECT_TRUE(anyLineContains("RenderEngine::loadTexture: invalid create texture 65536:50"));
}

TEST_F(ImageResourceTest, CodecTypesAndImagePath)
{
    kernel.picture("a.png", 100, 50, "xc:red");
    kernel.picture("b.png", 20, 10, "xc:blue");
    // PNG content under an extension without a codec. "named" below decodes it, which shows that
    // "unknown" fails for lack of a codec and not because of the data.
    kernel.picture("pic.xyz", 100, 50, "xc:red");
    ASSERT_TRUE(kernel.loadRecords({imageRecord("byext", "a.png"), imageRecord("unknown", "pic.xyz"),
                                    imageRecord("named", "pic.xyz", "\"CodecType\": \"pngImage\""),
                                    imageRecord("empty", "a.png", "\"CodecType\": \"\"")}));
    auto* byExt = kernel.findAs<ResourceImageDefault>("byext");
    auto* unknown = kernel.findAs<ResourceImageDefault>("unknown");
    ASSERT_NE(byExt, nullptr);
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(byExt->getCodecType().c_str(), "pngImage");
    // An empty codec type in the record counts as none given, and the extension decides.
    EXPECT_STREQ(kernel.findAs<ResourceImageDefault>("empty")->getCodecType().c_str(), "pngImage");
    EXPECT_STREQ(unknown->getCodecType().c_str(), "");

    // No codec for the extension: the codec and texture services write their lines, then the image its own.
    kernel.logger().clear();
    EXPECT_EQ(take("unknown"), nullptr);
    // A failed compile leaves no reference, so there is nothing to give back.
    EXPECT_EQ(unknown->countReference(), 0);
    const std::vector<std::string> lines = errors();
    // The checks below index the first and the last two lines, so fewer than three must stop the
    // test here.
    ASSERT_GE(lines.size(), 3u) << kernel.logger().text();
    // The lines run from the inside out: first the codec service, then the texture service, and
    // the image's own line last.
    EXPECT_NE(lines[0].find("CodecEngine::createDecoder not found codec"), std::string::npos);
    EXPECT_EQ(lines[lines.size() - 2],
              "RenderEngine::loadTexture: Image decoder for file 'pic.xyz' was not found");
    EXPECT_EQ(lines.back(), "ResourceImage::loadImageFrame_: 'unknown' can't load image file 'pic.xyz'");
    // A named codec type wins over the extension.
    auto* named = take<ResourceImageDefault>("named");
    ASSERT_NE(named, nullptr);
    give(named);

    // setImagePath re-derives the codec type, drops the texture and resets rectangle and flags.
    auto* image = take<ResourceImageDefault>("byext");
    ASSERT_NE(image, nullptr);
    EXPECT_VEC2(image->getSize(), 100, 50);
    // The reference taken above stays in force while the path changes, so the image is counted but
    // has no texture until it is compiled again.
    image->setImagePath(kernel.str("pic.xyz"));
    EXPECT_EQ(image->getTexture(), nullptr);
    EXPECT_STREQ(image->getCodecType().c_str(), "");
    image->setImagePath(kernel.str("b.png"));
    EXPECT_STREQ(image->getFilePath().c_str(), "b.png");
    EXPECT_STREQ(image->getCodecType().c_str(), "pngImage");
    EXPECT_VEC4(image->getUVImage(), 0, 0, 1, 1);
    // Brings the count to 0. Without this the next take() would just raise the count and would not
    // load "b.png".
    give(image);
    // The next compile loads the new file; the maximum size stays the first compile's.
    image = take<ResourceImageDefault>("byext");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->getTexture(), nullptr);
    EXPECT_STREQ(image->getTexture()->getFileName().c_str(), "b.png");
    EXPECT_VEC2(image->getSize(), 20, 10);
    EXPECT_VEC2(image->getMaxSize(), 100, 50);
    give(image);

    // A resource made at run time and pointed at a file.
    ResourceReference* made =
        kernel.m_resources->createResource(kernel.str("pack"), kernel.str("Run"), kernel.str("runtime"),
                                           kernel.m_consts->c_ResourceImageDefault);
    auto* runtime = dynamic_cast<ResourceImageDefault*>(made);
    ASSERT_NE(runtime, nullptr);
    // Setting the path is all a new resource needs: it finds the codec too, and the compile below
    // works without a record.
    runtime->setImagePath(kernel.str("a.png"));
    ASSERT_NE(take("runtime"), nullptr);
    EXPECT_VEC2(runtime->getSize(), 100, 50);
    EXPECT_TRUE(runtime->isAlpha());
    give(runtime);
}

// The record's flag is overruled in both directions: true becomes false for a picture with three
// channels, and false becomes true for one with four.
TEST_F(ImageResourceTest, AlphaFlagFollowsTheTextureChannels)
{
    kernel.picture("rgb.png", 16, 16, "xc:red", "png24");
    kernel.picture("rgba.png", 16, 16, "xc:'rgba(0,0,255,0.5)'", "png32");
    ASSERT_TRUE(kernel.loadRecords({imageRecord("rgb", "rgb.png", "\"Alpha\": true"),
                                    imageRecord("rgba", "rgba.png", "\"Alpha\": false")}));
    auto* rgb = take("rgb");
    auto* rgba = take("rgba");
    ASSERT_NE(rgb, nullptr);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgb->getTexture()->getChannels(), 3u);
    EXPECT_FALSE(rgb->isAlpha());
    EXPECT_TRUE(rgba->isAlpha());
    give(rgb);
    give(rgba);
}

// A solid image compiles without a texture, so its size and its rectangle come from the record and
// from defaults.
TEST_F(ImageResourceTest, SolidImage)
{
    ASSERT_TRUE(kernel.loadRecords({resourceRecord("Meta_ResourceImageSolid", "solid", "ResourceImageSolid",
                                                   "\"Size\": [64, 32], \"Color\": [255, 0, 0, 128]")}));
    auto* solid = kernel.findAs<ResourceImageSolid>("solid");
    ASSERT_NE(solid, nullptr);
    // Compared after the compile to show that the render system was not asked for an image.
    const uint32_t before = system.liveImages();
    ASSERT_EQ(take("solid"), solid);
    EXPECT_EQ(solid->getTexture(), nullptr);
    EXPECT_EQ(system.liveImages(), before);
    EXPECT_VEC2(solid->getSize(), 64, 32);
    EXPECT_VEC2(solid->getMaxSize(), 64, 32);
    EXPECT_VEC4(solid->getUV(), 0, 0, 0, 0);
    EXPECT_VEC4(solid->getUVImage(), 0, 0, 1, 1);
    EXPECT_TRUE(solid->isWrapU());
    EXPECT_TRUE(solid->isWrapV());
    // The colour's alpha of 128 does not set the flag.
    EXPECT_FALSE(solid->isAlpha());
    // Bytes become fractions of 255: 255 gives 1 and 128 gives about 0.502.
    EXPECT_FLOAT_EQ(solid->getColor().getR(), 1.f);
    EXPECT_FLOAT_EQ(solid->getColor().getG(), 0.f);
    EXPECT_NEAR(solid->getColor().getA(), 128.f / 255.f, 1e-6);
    give(solid);
    // There is no file that could be absent, so it is valid without being compiled.
    EXPECT_TRUE(solid->isValid());
}

// A cut-out holds a reference to its source while it is compiled and shows that source's texture
// through a smaller rectangle. Releasing it must release the source in turn, and a source that
// cannot be used must not stay referenced.
TEST_F(ImageResourceTest, CutOutSharesItsSourcesTextures)
{
    kernel.picture("atlas.png", 256, 256, "gradient:red-blue");
    // "ofobject" stands before the "object" it names: the source is looked up by name when the
    // cut-out compiles, so the order of the records does not matter.
    ASSERT_TRUE(kernel.loadRecords({
        imageRecord("atlas", "atlas.png"),
        resourceRecord("Meta_ResourceImageSubstract", "cut", "ResourceImageSubstract",
                       "\"ImageResource\": \"atlas\", \"UV\": [0.25, 0, 0.75, 0.25]"),
        resourceRecord("Meta_ResourceImageSubstract", "turned", "ResourceImageSubstract",
                       "\"ImageResource\": \"atlas\", \"UV\": [0.25, 0, 0.75, 0.25], \"UVRotate\": true"),
        resourceRecord("Meta_ResourceImageSubstract", "unset", "ResourceImageSubstract",
                       "\"ImageResource\": \"\", \"UV\": [0, 0, 1, 1]"),
        resourceRecord("Meta_ResourceImageSubstract", "missing", "ResourceImageSubstract",
                       "\"ImageResource\": \"nothing\", \"UV\": [0, 0, 1, 1]"),
        resourceRecord("Meta_ResourceImageSubstract", "ofobject", "ResourceImageSubstract",
                       "\"ImageResource\": \"object\", \"UV\": [0, 0, 1, 1]"),
        resourceRecord("Meta_ResourceInternalObject", "object", "ResourceInternalObject",
                       "\"InternalName\": \"n\", \"InternalGroup\": \"g\""),
    }));
    auto* atlas = kernel.findAs<ResourceImageDefault>("atlas");
    ASSERT_NE(atlas, nullptr);
    // Taken before anything compiles, as the base for the counts below.
    const uint32_t textures = kernel.textureCount();

    auto* cut = take<ResourceImageSubstract>("cut");
    ASSERT_NE(cut, nullptr) << kernel.logger().text();
    // The test took no reference to the atlas; this one is the cut-out's.
    EXPECT_EQ(atlas->countReference(), 1);
    EXPECT_EQ(cut->getResourceImage(), atlas);
    EXPECT_EQ(cut->getTexture(), atlas->getTexture());
    EXPECT_EQ(cut->getTextureAlpha(), nullptr);
    // Half of 256 across and a quarter down: 128 x 64. The atlas fills its texture, so the UV
    // below stays as the record gives it.
    EXPECT_VEC2(cut->getSize(), 128, 64);
    EXPECT_VEC2(cut->getMaxSize(), 128, 64);
    EXPECT_VEC4(cut->getUV(), 0.25f, 0, 0.75f, 0.25f);
    EXPECT_VEC4(cut->getUVAlpha(), 0.25f, 0, 0.75f, 0.25f);
    EXPECT_VEC4(cut->getUVTexture(), 0, 0, 1, 1);
    EXPECT_FALSE(cut->isWrapU());

    auto* turned = take<ResourceImageSubstract>("turned");
    ASSERT_NE(turned, nullptr);
    // A second cut-out adds its own reference, though the atlas was already compiled.
    EXPECT_EQ(atlas->countReference(), 2);
    // The same rectangle turned: the sides change places.
    EXPECT_VEC2(turned->getSize(), 64, 128);
    EXPECT_VEC2(turned->getMaxSize(), 64, 128);
    give(turned);
    // Recompiled, the rotated cut-out gives the same sizes.
    turned = take<ResourceImageSubstract>("turned");
    ASSERT_NE(turned, nullptr);
    EXPECT_VEC2(turned->getMaxSize(), 64, 128);
    give(turned);

    // Two cut-outs and their atlas share one texture.
    EXPECT_EQ(kernel.textureCount(), textures + 1);
    kernel.logger().clear();
    // The last cut-out lets go of the atlas, whose count falls to 0, so the atlas releases as well
    // and the texture disappears. The log must show both releases.
    give(cut);
    EXPECT_EQ(cut->getResourceImage(), nullptr);
    EXPECT_EQ(atlas->countReference(), 0);
    EXPECT_FALSE(atlas->isCompile());
    EXPECT_EQ(kernel.textureCount(), textures);
    EXPECT_TRUE(anyLineContains("ResourceImage::_release cut release texture atlas.png"));
    EXPECT_TRUE(anyLineContains("ResourceImage::_release atlas release texture atlas.png"));

    kernel.logger().clear();
    EXPECT_EQ(take("unset"), nullptr);
    // The whole list is compared: an unset source is refused before the resource manager is asked
    // for one, so no other error appears.
    EXPECT_EQ(errors(),
              std::vector<std::string>{"ResourceImageSubstract::_compile 'unset' not setup image resource"});
    kernel.logger().clear();
    EXPECT_EQ(take("missing"), nullptr);
    // Just the last line is checked, as the failed lookup may write lines of its own before it.
    EXPECT_EQ(errors().back(),
              "ResourceImageSubstract::_compile 'missing' invalid get image resource 'nothing'");
    // A source of another kind is refused and its reference given back.
    kernel.logger().clear();
    EXPECT_EQ(take("ofobject"), nullptr);
    EXPECT_EQ(errors(),
              std::vector<std::string>{
                  "ResourceImageSubstract::_compile 'ofobject' invalid get image resource 'object'"});
    // The object was found and referenced before its kind turned out to be wrong, so that
    // reference has to be returned on the way out.
    EXPECT_EQ(kernel.find("object")->countReference(), 0);
    EXPECT_FALSE(kernel.find("object")->isCompile());
}

// Adds two colour files and a grey alpha file of one size to the fixture, and a check of the
// finished pixels that is used after each successful compile.
class CombinedImageTest : public ImageResourceTest
{
protected:
    // The base must come first, since the files below are written through the kernel it sets up.
    void SetUp() override
    {
        ImageResourceTest::SetUp();
        kernel.jpeg("rgb.jpg", Width, Height, "gradient:red-blue");
        kernel.jpeg("rgb2.jpg", Width, Height, "gradient:green-yellow");
        kernel.greyPng("alpha.png", Width, Height, "gradient:black-white");
    }

    // Builds one record. Extra fields are put after a comma, and an empty "more" leaves the comma
    // out so the JSON stays valid.
    static std::string combined(const std::string& name, const std::string& rgb, const std::string& alpha,
                                const std::string& more = "")
    {
        return resourceRecord("Meta_ResourceImageCombineRGBAndAlpha", name, "ResourceImageCombineRGBAndAlpha",
                              "\"RGBFilePath\": \"" + rgb + "\", \"AlphaFilePath\": \"" + alpha + "\"" +
                                  (more.empty() ? "" : ", " + more));
    }

    // The texture's pixels against djpeg's colours and the PNG's grey values, and its padding.
    void expectPixels(const RenderTexturePtr& texture, const std::string& rgbFile)
    {
        // Reads the recorded bytes directly, without a lock, so this check adds nothing to the
        // trace.
        RecordingImage* image = imageOf(texture);
        const std::string rgb = kernel.djpegRGB(rgbFile);
        const std::string grey = kernel.greyBytes("alpha.png");
        // A failing ASSERT leaves this helper and not the test that called it; the sizes are
        // checked so that the indexing below stays in range.
        ASSERT_EQ(rgb.size(), size_t{Width} * Height * 3);
        ASSERT_EQ(grey.size(), size_t{Width} * Height);
        const std::vector<uint8_t>& bytes = image->bytes();
        // Rows are pitch bytes apart, which is more than Width * 4 because the texture is wider
        // than the picture.
        const auto pitch = static_cast<size_t>(image->pitch());
        size_t wrong = 0;
        for (uint32_t y = 0; y != Height; ++y)
        {
            for (uint32_t x = 0; x != Width; ++x)
            {
                const uint8_t* pixel = bytes.data() + y * pitch + x * 4;
                const size_t at = (size_t{y} * Width + x) * 3;
                // Blue, green, red, alpha.
                wrong += pixel[0] != static_cast<uint8_t>(rgb[at + 2]) ||
                         pixel[1] != static_cast<uint8_t>(rgb[at + 1]) ||
                         pixel[2] != static_cast<uint8_t>(rgb[at]) ||
                         pixel[3] != static_cast<uint8_t>(grey[size_t{y} * Width + x]);
            }
            // The edge: the last column once more, then bytes nobody wrote.
            const uint8_t* row = bytes.data() + y * pitch;
            // Column 40 must repeat column 39, so that filtering at the picture's edge does not
            // blend in stray bytes.
            EXPECT_TRUE(std::equal(row + Width * 4, row + Width * 4 + 4, row + (Width - 1) * 4))
                << "row " << y;
            // Column 41 still holds the marker the recording system fills its images with: the
            // padding is one pixel and no more.
            EXPECT_EQ(row[(Width + 1) * 4], RecordingImage::Marker) << "row " << y;
        }
        EXPECT_EQ(wrong, 0u);
        // The last row once more below the picture.
        EXPECT_TRUE(std::equal(bytes.data() + Height * pitch, bytes.data() + (Height + 1) * pitch,
                               bytes.data() + (Height - 1) * pitch));
        // Row 31 is untouched, as the padding is a single row too.
        EXPECT_EQ(bytes[(Height + 1) * pitch], RecordingImage::Marker);
    }

    // 40 x 30 gives a 64 x 32 texture. That leaves the padding in column 40 and row 30, and an
    // untouched column 41 and row 31 for the marker checks; a size that filled the texture would
    // make them read past the picture's last rows.
    static constexpr uint32_t Width = 40;
    static constexpr uint32_t Height = 30;
};

TEST_F(CombinedImageTest, ColourAndAlphaDecodeIntoOneTexture)
{
    // "combined" and "twin" name the same two files, "other" changes the colour file, and "plain"
    // loads the alpha file on its own.
    ASSERT_TRUE(
        kernel.loadRecords({combined("combined", "rgb.jpg", "alpha.png", "\"Alpha\": false"),
                            combined("other", "rgb2.jpg", "alpha.png"), imageRecord("plain", "alpha.png"),
                            combined("twin", "rgb.jpg", "alpha.png")}));
    auto* image = take<ResourceImageCombineRGBAndAlpha>("combined");
    ASSERT_NE(image, nullptr) << kernel.logger().text();
    EXPECT_STREQ(image->getCodecRGBType().c_str(), "jpegImage");
    EXPECT_STREQ(image->getCodecAlphaType().c_str(), "pngImage");
    RenderTexturePtr texture = image->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getChannels(), 4u);
    EXPECT_EQ(texture->getHWWidth(), 64u);
    EXPECT_EQ(texture->getHWHeight(), 32u);
    // The record says false; the four channels of the texture decide.
    EXPECT_TRUE(image->isAlpha());
    EXPECT_VEC2(image->getSize(), 40, 30);
    // 40/64 = 0.625 and 30/32 = 0.9375.
    EXPECT_VEC4(image->getUV(), 0, 0, 0.625f, 0.9375f);
    expectPixels(texture, "rgb.jpg");
    EXPECT_FALSE(imageOf(texture)->locked());

    // The same two files again: the cached texture, nothing decoded or created.
    const uint32_t before = kernel.textureCount();
    const uint32_t images = system.liveImages();
    // From here the trace holds what "twin" causes, which must be nothing.
    system.clearCalls();
    auto* twin = take<ResourceImageCombineRGBAndAlpha>("twin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->getTexture(), texture);
    EXPECT_EQ(kernel.textureCount(), before);
    EXPECT_EQ(system.liveImages(), images);
    EXPECT_TRUE(system.calls().empty()) << system.trace();
    // The rectangle and the flag have to be right on the cached path too, where nothing is
    // decoded.
    EXPECT_VEC4(twin->getUV(), 0, 0, 0.625f, 0.9375f);
    EXPECT_TRUE(twin->isAlpha());
    give(twin);

    // Another colour file over the same alpha file gets its own texture, and so does a plain image of the
    // alpha file.
    auto* other = take<ResourceImageCombineRGBAndAlpha>("other");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->getTexture(), texture);
    expectPixels(other->getTexture(), "rgb2.jpg");
    auto* plain = take<ResourceImageDefault>("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(plain->getTexture(), texture);
    // One grey channel. If the combined texture were cached under the alpha file's name alone,
    // this image would receive the four-channel one.
    EXPECT_EQ(plain->getTexture()->getChannels(), 1u);
    give(plain);
    give(other);

    // Released, the texture goes; compiled again, it is built afresh.
    const uint32_t count = kernel.textureCount();
    // The test's own pointer must go first, or the texture would outlive the image and the count
    // below would not drop.
    texture.reset();
    give(image);
    EXPECT_EQ(kernel.textureCount(), count - 1);
    // The same resource object comes back with a newly built texture, whose pixels are checked
    // from the start.
    ASSERT_EQ(take("combined"), image);
    expectPixels(image->getTexture(), "rgb.jpg");
    give(image);
}

// One way for the combined image to fail. The two fail values go to the recording system, with 0
// for no failure, and "line" is the expected last message without the prefix that the cases share.
struct CombineFailure
{
    const char* label;
    const char* rgb;
    const char* alpha;
    const char* more;
    int failCreate;
    int failLock;
    const char* line;
};

// The cases walk through the compile in order: finding the files and their decoders, comparing the
// sizes, creating the texture, locking it and decoding both files. Wherever it stops, what was
// taken up to that point must be given back.
TEST_F(CombinedImageTest, EveryFailureLeavesNothingBehind)
{
    // One pixel too narrow, and below one that is too tall: the alpha must match the colour file
    // in both sides.
    kernel.greyPng("small.png", Width - 1, Height, "gradient:black-white");
    kernel.greyPng("tall.png", Width, Height + 8, "gradient:black-white");
    // A PNG cut in its image data: its header reads, its rows do not.
    kernel.picture("noise.png", Width, Height, "plasma:", "png32");
    std::string noise = readFile(kernel.dir().path() / "noise.png");
    // Half of the file keeps the header, so the decoder opens and reports a size, and the failure
    // comes later, with the texture already locked.
    kernel.dir().write("cut.png", noise.substr(0, noise.size() / 2));
    const std::string prefix = "ResourceImageCombineRGBAndAlpha::createTextureRGBAndAlpha_: ";
    // "pickcodec" names a codec that exists but decodes hit masks, and it is refused like an
    // unknown one. "jpegalpha" gives a colour file where the alpha is expected. The messages for
    // creating and locking name the texture by its alpha file.
    const std::vector<CombineFailure> cases = {
        {"nocolour", "none.jpg", "alpha.png", "", 0, 0,
         "'nocolour' Image file with RGB data 'none.jpg' was not found"},
        {"nocolourcodec", "rgb.jpg", "alpha.png", "\"RGBCodecType\": \"nosuch\"", 0, 0,
         "'nocolourcodec' Image decoder for file 'rgb.jpg' was not found"},
        {"pickcodec", "rgb.jpg", "alpha.png", "\"RGBCodecType\": \"hitPick\"", 0, 0,
         "'pickcodec' Image decoder for file 'rgb.jpg' was not found"},
        {"noalpha", "rgb.jpg", "none.png", "", 0, 0,
         "'noalpha' Image file with alpha channel data 'none.png' was not found"},
        {"noalphacodec", "rgb.jpg", "alpha.png", "\"AlphaCodecType\": \"nosuch\"", 0, 0,
         "Image decoder for file 'alpha.png' was not found"},
        {"narrow", "rgb.jpg", "small.png", "", 0, 0, "'narrow' can`t load alpha data 'small.png'"},
        {"tall", "rgb.jpg", "tall.png", "", 0, 0, "'tall' can`t load alpha data 'tall.png'"},
        {"nocreate", "rgb.jpg", "alpha.png", "", 1, 0,
         "'nocreate' can`t create texture alpha.png width 40 height 30 "},
        {"nolock", "rgb.jpg", "alpha.png", "", 0, 1, "'nolock' can`t lock buffer 'alpha.png'"},
        {"badcolour", "cut.png", "alpha.png", "", 0, 0, "'badcolour' can`t load rgb data 'alpha.png'"},
        {"jpegalpha", "rgb.jpg", "rgb2.jpg", "", 0, 0, "'jpegalpha' can`t load alpha data 'rgb2.jpg'"},
    };
    std::vector<std::string> records;
    for (const CombineFailure& c : cases)
    {
        records.push_back(combined(c.label, c.rgb, c.alpha, c.more));
    }
    ASSERT_TRUE(kernel.loadRecords(records));
    for (const CombineFailure& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Taken anew for each case, so a leak is reported by the case that causes it.
        const uint32_t textures = kernel.textureCount();
        const uint32_t images = system.liveImages();
        system.clearCalls();
        // Set on each round, to 0 for most cases, so a forced failure does not carry over to the
        // next one.
        system.failCreateImage = c.failCreate;
        system.failLockImage = c.failLock;
        kernel.logger().clear();
        auto* resource = kernel.find(c.label);
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(take(c.label), nullptr);
        const std::vector<std::string> lines = errors();
        ASSERT_FALSE(lines.empty());
        // The image's own message comes last; the services below it may have written theirs first.
        EXPECT_EQ(lines.back(), prefix + c.line);
        EXPECT_FALSE(resource->isCompile());
        EXPECT_EQ(resource->countReference(), 0);
        EXPECT_EQ(kernel.textureCount(), textures);
        EXPECT_EQ(system.liveImages(), images);
        // Matters for the cases that fail after the lock, such as "badcolour", where the image
        // must be unlocked before it is dropped.
        EXPECT_TRUE(locksBalanced()) << system.trace();
        // A combined texture is cached under both file names joined by "|". A half-built one left
        // there would be handed to the next image of the same files.
        EXPECT_FALSE(
            kernel.m_textures->hasTexture(kernel.str((std::string(c.rgb) + "|" + c.alpha).c_str()), nullptr));
        EXPECT_EQ(static_cast<ResourceImage*>(resource)->getTexture(), nullptr);
    }
    system.failCreateImage = 0;
    system.failLockImage = 0;
}

// Here colour and alpha stay two textures, each under its own file name, in contrast to the
// combined image that merges them into one.
TEST_F(ImageResourceTest, MultipliedImageHoldsTwoTextures)
{
    kernel.picture("colour.png", 40, 20, "xc:red", "png24");
    kernel.picture("mask.png", 10, 10, "xc:'rgba(0,0,0,0.5)'", "png32");
    ASSERT_TRUE(kernel.loadRecords(
        {resourceRecord("Meta_ResourceImageMultiplyRGBAndAlpha", "multiplied",
                        "ResourceImageMultiplyRGBAndAlpha",
                        "\"RGBFilePath\": \"colour.png\", \"AlphaFilePath\": \"mask.png\", "
                        "\"AlphaUV\": [0.1, 0.2, 0.3, 0.4], \"WrapU\": true"),
         resourceRecord("Meta_ResourceImageMultiplyRGBAndAlpha", "nomask", "ResourceImageMultiplyRGBAndAlpha",
                        "\"RGBFilePath\": \"colour.png\", \"AlphaFilePath\": \"none.png\""),
         resourceRecord("Meta_ResourceImageSubstract", "part", "ResourceImageSubstract",
                        "\"ImageResource\": \"multiplied\", \"UV\": [0, 0, 0.5, 0.5]")}));
    const uint32_t textures = kernel.textureCount();
    auto* image = take<ResourceImageMultiplyRGBAndAlpha>("multiplied");
    ASSERT_NE(image, nullptr) << kernel.logger().text();
    ASSERT_NE(image->getTexture(), nullptr);
    ASSERT_NE(image->getTextureAlpha(), nullptr);
    EXPECT_STREQ(image->getTexture()->getFileName().c_str(), "colour.png");
    EXPECT_STREQ(image->getTextureAlpha()->getFileName().c_str(), "mask.png");
    EXPECT_STREQ(image->getCodecAlphaType().c_str(), "pngImage");
    EXPECT_EQ(image->getTexture()->getChannels(), 3u);
    // The colour texture has three channels, so the flag comes from there being an alpha texture.
    EXPECT_TRUE(image->isAlpha());
    EXPECT_TRUE(image->isWrapU());
    EXPECT_FALSE(image->isWrapV());
    // The alpha rectangle is expected exactly as the record gives it.
    EXPECT_VEC4(image->getUVAlpha(), 0.1f, 0.2f, 0.3f, 0.4f);
    // The size is the colour picture's; the 10 x 10 mask has no part in it.
    EXPECT_VEC2(image->getSize(), 40, 20);
    EXPECT_EQ(kernel.textureCount(), textures + 2);
    // A cut-out of it shares both textures.
    auto* part = take<ResourceImageSubstract>("part");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getTexture(), image->getTexture());
    EXPECT_EQ(part->getTextureAlpha(), image->getTextureAlpha());
    // Half of each side of 40 x 20.
    EXPECT_VEC2(part->getSize(), 20, 10);
    give(part);
    // The cut-out has returned its reference, and the one left is the test's.
    EXPECT_EQ(image->countReference(), 1);
    kernel.logger().clear();
    give(image);
    EXPECT_TRUE(anyLineContains("ResourceImage::_release multiplied release texture colour.png"));
    EXPECT_TRUE(anyLineContains("ResourceImage::_release multiplied release texture alpha mask.png"));
    EXPECT_EQ(image->getTexture(), nullptr);
    EXPECT_EQ(image->getTextureAlpha(), nullptr);
    EXPECT_EQ(kernel.textureCount(), textures);

    // A failing alpha file drops the colour texture too.
    kernel.logger().clear();
    // Looked up without a reference, so its state can be read after the failed compile.
    auto* nomask = kernel.findAs<ResourceImageMultiplyRGBAndAlpha>("nomask");
    EXPECT_EQ(take("nomask"), nullptr);
    EXPECT_EQ(errors().back(),
              "ResourceImageMultiplyRGBAndAlpha::_compile: 'nomask' can't load alpha image file 'none.png'");
    // The colour file loads first and succeeds; a failure of the second file must not leave it
    // behind.
    EXPECT_EQ(nomask->getTexture(), nullptr);
    EXPECT_EQ(kernel.textureCount(), textures);
}

// isValid() can be asked of a resource that was not compiled: it must answer without compiling it
// and, where a file is simply absent or unnamed, without a log line.
TEST_F(ImageResourceTest, ValidityAnswersWithoutLogging)
{
    kernel.picture("good.png", 8, 8, "xc:red");
    // Has the extension of a picture but no picture inside, so a decoder is found and then refuses
    // the content.
    kernel.dir().write("garbage.png", "not a picture at all");
    const std::string multiply = "Meta_ResourceImageMultiplyRGBAndAlpha";
    const std::string combine = "Meta_ResourceImageCombineRGBAndAlpha";
    ASSERT_TRUE(kernel.loadRecords({
        imageRecord("good", "good.png"),
        imageRecord("absent", "absent.png"),
        imageRecord("garbage", "garbage.png"),
        resourceRecord(combine, "cboth", "ResourceImageCombineRGBAndAlpha",
                       "\"RGBFilePath\": \"good.png\", \"AlphaFilePath\": \"garbage.png\""),
        resourceRecord(combine, "cnoalpha", "ResourceImageCombineRGBAndAlpha",
                       "\"RGBFilePath\": \"good.png\", \"AlphaFilePath\": \"absent.png\""),
        // Paths the record leaves out name no file.
        resourceRecord(combine, "cunnamed", "ResourceImageCombineRGBAndAlpha",
                       "\"RGBFilePath\": \"good.png\""),
        resourceRecord(multiply, "munnamed", "ResourceImageMultiplyRGBAndAlpha",
                       "\"AlphaFilePath\": \"good.png\""),
        imageRecord("unnamed", ""),
        resourceRecord(multiply, "mboth", "ResourceImageMultiplyRGBAndAlpha",
                       "\"RGBFilePath\": \"good.png\", \"AlphaFilePath\": \"good.png\""),
        resourceRecord(multiply, "mnorgb", "ResourceImageMultiplyRGBAndAlpha",
                       "\"RGBFilePath\": \"absent.png\", \"AlphaFilePath\": \"good.png\""),
        resourceRecord("Meta_ResourceImageSubstract", "cut", "ResourceImageSubstract",
                       "\"ImageResource\": \"absent\", \"UV\": [0, 0, 1, 1]"),
    }));
    // "cboth" is valid although its alpha file is garbage: for the combined image it is enough
    // that the file is there. "cut" is valid although its source names an absent file, since a
    // cut-out does not answer for its source.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"good", true},    {"absent", false}, {"cboth", true},     {"cnoalpha", false}, {"mboth", true},
        {"mnorgb", false}, {"cut", true},     {"cunnamed", false}, {"munnamed", false}, {"unnamed", false},
    };
    for (const auto& [name, valid] : cases)
    {
        kernel.logger().clear();
        EXPECT_EQ(kernel.find(name)->isValid(), valid) << name;
        // No line at any level, not just no error.
        EXPECT_TRUE(kernel.logger().lines().empty()) << name << ": " << kernel.logger().text();
        EXPECT_FALSE(kernel.find(name)->isCompile());
    }
    // A file the decoder refuses is not valid; only the decoder says why.
    kernel.logger().clear();
    // Kept out of the table above because the decoder may log here, which the table's check for an
    // empty log would not allow.
    EXPECT_FALSE(kernel.find("garbage")->isValid());
    EXPECT_FALSE(anyLineContains("ResourceImage"));
}

// Every class refuses a record of another kind: the manager keeps it, unloaded.
TEST_F(ImageResourceTest, LoadersRefuseRecordsOfAnotherKind)
{
    const std::vector<std::string> types = {"ResourceImageDefault",
                                            "ResourceImageSolid",
                                            "ResourceImageSubstract",
                                            "ResourceImageCombineRGBAndAlpha",
                                            "ResourceImageMultiplyRGBAndAlpha",
                                            "ResourceAnimation",
                                            "ResourceWindow"};
    std::vector<std::string> records;
    // Each record declares one type but carries the fields of an internal object, so the resource
    // is created and its loader is then given the wrong kind of data.
    for (const std::string& type : types)
    {
        records.push_back(resourceRecord("Meta_ResourceInternalObject", "wrong" + type, type,
                                         "\"InternalName\": \"n\", \"InternalGroup\": \"g\""));
    }
    // The internal object needs a different wrong kind, as its own kind is what the loop above
    // uses.
    records.push_back(resourceRecord("Meta_ResourceImageSolid", "wrongInternal", "ResourceInternalObject",
                                     "\"Size\": [1, 1], \"Color\": [1, 2, 3, 4]"));
    ASSERT_TRUE(kernel.loadRecords(records));
    // A refused record is a warning and not a failed load, which is why loadRecords() succeeds
    // above.
    const std::vector<std::string> warnings = kernel.linesAt(LM_WARNING);
    for (const std::string& type : types)
    {
        EXPECT_NE(
            std::find(warnings.begin(), warnings.end(),
                      "ResourceManager::loadResource wrong" + type + " type [" + type + "] invalid load"),
            warnings.end())
            << type;
        EXPECT_NE(kernel.find(("wrong" + type).c_str()), nullptr);
    }
    auto* internal = kernel.findAs<ResourceInternalObject>("wrongInternal");
    ASSERT_NE(internal, nullptr);
    // None of the foreign fields found their way into the object.
    EXPECT_STREQ(internal->getInternalName().c_str(), "");
}

// Notes which overload a resource calls in accept(). Kinds without an overload here end up in the
// generic one, and the name in each entry shows which resource was passed.
struct KindVisitor final : ResourceVisitor
{
    void visit(ResourceReference* resource) override
    {
        seen.push_back("generic " + std::string(resource->getName().c_str()));
    }
    void visit(ResourceImageDefault* resource) override
    {
        seen.push_back("image " + std::string(resource->getName().c_str()));
    }
    void visit(ResourceAnimation* resource) override
    {
        seen.push_back("animation " + std::string(resource->getName().c_str()));
    }
    void visit(ResourceWindow* resource) override
    {
        seen.push_back("window " + std::string(resource->getName().c_str()));
    }
    std::vector<std::string> seen;
};

// Creates one resource of each kind by type name, without a record, and checks the factory, the
// services it hands over and the double dispatch of accept().
TEST_F(ImageResourceTest, PrototypesAndVisits)
{
    struct Kind
    {
        const char* type;
        const char* visit;
    };
    const std::vector<Kind> kinds = {
        {"ResourceImageDefault", "image"},
        {"ResourceImageSolid", "generic"},
        {"ResourceImageSubstract", "generic"},
        {"ResourceImageCombineRGBAndAlpha", "generic"},
        {"ResourceImageMultiplyRGBAndAlpha", "generic"},
        {"ResourceAnimation", "animation"},
        {"ResourceWindow", "window"},
        {"ResourceInternalObject", "generic"},
    };
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.type);
        // The type name serves as the resource name as well, so the names do not clash within the
        // group.
        ResourceReference* resource = kernel.m_resources->createResource(
            kernel.str("pack"), kernel.str("G"), kernel.str(kind.type), kernel.str(kind.type));
        ASSERT_NE(resource, nullptr);
        EXPECT_STREQ(resource->getType().c_str(), kind.type);
        EXPECT_EQ(resource->getServiceProvider(), kernel.provider());
        KindVisitor visitor;
        resource->accept(&visitor);
        // Comparing the whole list shows that accept() makes one call, so an image is not reported
        // a second time as generic.
        EXPECT_EQ(visitor.seen, std::vector<std::string>{std::string(kind.visit) + " " + kind.type});
        PrototypeGeneratorInterface* generator = nullptr;
        ASSERT_TRUE(kernel.m_prototypes->hasPrototype(kernel.m_consts->c_Resource, kernel.str(kind.type),
                                                      &generator));
        // Each kind is created once in this test, so its generator must count one live object.
        EXPECT_EQ(generator->count(), 1u);
    }
}
} // namespace
