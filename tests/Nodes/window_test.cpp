// The nine-part window over the image resources of real PNG files (ImageMagick) and resource files of the
// metadata writer: the parts' rectangles, texture repeats, materials and vertices, the client-size
// operations and the measures, on the recording render system.

#include "Nodes/SpriteTestKernel.h"
#include "Nodes/WindowRecords.h"
#include "Nodes/Window.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceWindow.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Border images clockwise from the top-left corner. Entry k belongs to part k + 1, because part 0
// is the background: odd parts are corners, even parts are edges.
const std::array<std::string, 8> Tens = {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8"};

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure inside a called function returns from that function alone. The macro
        // ends SetUp as well, so no pictures or records are made on a kernel that did not start.
        ASSERT_NO_FATAL_FAILURE(kernel.setUp(&system));
        kernel.picture("ten.png", 10, 10, "xc:red");
        kernel.picture("tile.png", 32, 32, "xc:blue");
        kernel.picture("tall.png", 10, 12, "xc:green");
        kernel.picture("wide.png", 14, 16, "xc:green");
        kernel.picture("colour.png", 10, 10, "xc:red", "png24");
        kernel.picture("mask.png", 10, 10, "xc:'rgba(0,0,0,0.5)'", "png32");
        // The window records name p1 to p8, whose own records are appended in the loop below. That
        // order does no harm, as all records are loaded together in one call afterwards.
        std::vector<std::string> records = {
            imageRecord("p0", "ten.png"),
            imageRecord("tile", "tile.png"),
            imageRecord("tall", "tall.png"),
            imageRecord("wide", "wide.png"),
            resourceRecord("Meta_ResourceImageMultiplyRGBAndAlpha", "masked", "ResourceImageMultiplyRGBAndAlpha",
                           "\"RGBFilePath\": \"colour.png\", \"AlphaFilePath\": \"mask.png\""),
            // A cut-out of no width.
            resourceRecord("Meta_ResourceImageSubstract", "thin", "ResourceImageSubstract",
                           "\"ImageResource\": \"p0\", \"UV\": [0.5, 0, 0.5, 1]"),
            windowRecord("plain", "p0", Tens),
            windowRecord("outside", "p0", Tens,
                         {gx::vec2f(-10, -10), gx::vec2f(0, -10), gx::vec2f(10, -10), gx::vec2f(10, 0),
                          gx::vec2f(10, 10), gx::vec2f(0, 10), gx::vec2f(-10, 10), gx::vec2f(-10, 0)}),
            windowRecord("tiled", "tile", Tens),
            windowRecord("bare", "", Tens),
            windowRecord("corners", "tile", {"tall", "p2", "p3", "p4", "wide", "p6", "p7", "p8"}),
            windowRecord("mixed", "masked", {"p1", "masked", "p3", "p4", "p5", "masked", "p7", "p8"}),
            windowRecord("thinTop", "tile", {"p1", "thin", "p3", "p4", "p5", "p6", "p7", "p8"}),
        };
        for (int k = 1; k <= 8; ++k)
        {
            records.push_back(imageRecord("p" + std::to_string(k), "ten.png"));
        }
        ASSERT_TRUE(kernel.loadRecords(records)) << kernel.logger().text();
    }
    void TearDown() override { kernel.tearDown(); }

    // An enabled window of the resource, client size (100, 50).
    Window* window(const char* resource, const char* name = "window")
    {
        // The name is the node's, not the resource's, and it is the one that appears in the log
        // lines. Tests comparing log text therefore pass their own.
        Window* made = kernel.make<Window>("Window", name);
        if (made == nullptr)
        {
            return nullptr;
        }
        // The resource has to be set before enable(), which compiles the window and fails while
        // the resource is null.
        made->setResourceWindow(kernel.findAs<ResourceWindow>(resource));
        made->setClientSize(gx::vec2f(100.f, 50.f));
        EXPECT_TRUE(made->enable()) << kernel.logger().text();
        return made;
    }

    // Expected coordinates are built from the image's own UV rather than from 0 and 1, so they
    // hold even if an image covers just a part of its texture. The name must belong to a loaded
    // image, as the result of the lookup is used without a check.
    static gx::vec4f uvOf(const char* image, SpriteTestKernel& kernel)
    {
        return kernel.findAs<ResourceImage>(image)->getUV();
    }

    // Declared before the kernel, which is given its address in SetUp. Members are destroyed in
    // reverse order, so the render system outlives the kernel.
    RecordingRenderSystem system;
    SpriteTestKernel kernel;
};

// Four edge positions, not a position and a size: {90, 10, 100, 40} is 10 wide and 30 high.
struct Rectangle
{
    float left, top, right, bottom;
};

void expectRectangles(Window* window, const std::array<Rectangle, 9>& expected)
{
    const auto& vertices = window->getVertices();
    for (uint32_t part = 0; part != 9; ++part)
    {
        SCOPED_TRACE("part " + std::to_string(part));
        const Rectangle& r = expected[part];
        // Corners run clockwise from the top-left, with y growing downwards. Each part owns four
        // vertices in a row, so part 5 occupies vertices 20 to 23.
        const float corners[4][2] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        for (uint32_t corner = 0; corner != 4; ++corner)
        {
            const RenderVertex2D& vertex = vertices[part * 4 + corner];
            EXPECT_FLOAT_EQ(vertex.pos.x, corners[corner][0]) << "corner " << corner;
            EXPECT_FLOAT_EQ(vertex.pos.y, corners[corner][1]) << "corner " << corner;
            EXPECT_FLOAT_EQ(vertex.pos.z, 0.f);
        }
    }
}

// The texture coordinates of a part's four corners, both pairs.
void expectUV(Window* window, uint32_t part, const gx::vec4f& uv)
{
    const auto& vertices = window->getVertices();
    // The vector holds left, top, right and bottom, and the corners follow the same order as in
    // expectRectangles. Both coordinate pairs must be equal, since the second one gets the same
    // repeat as the first.
    const float corners[4][2] = {{uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}, {uv.x, uv.w}};
    for (uint32_t corner = 0; corner != 4; ++corner)
    {
        const RenderVertex2D& vertex = vertices[part * 4 + corner];
        EXPECT_FLOAT_EQ(vertex.uv.x, corners[corner][0]) << "part " << part << " corner " << corner;
        EXPECT_FLOAT_EQ(vertex.uv.y, corners[corner][1]) << "part " << part << " corner " << corner;
        EXPECT_FLOAT_EQ(vertex.uv2.x, corners[corner][0]) << "part " << part << " corner " << corner;
        EXPECT_FLOAT_EQ(vertex.uv2.y, corners[corner][1]) << "part " << part << " corner " << corner;
    }
}
} // namespace

TEST_F(WindowTest, PartsLieAroundTheClientRectangleAtTheirOffsets)
{
    struct Case
    {
        const char* resource;
        std::array<Rectangle, 9> rectangles;
    };
    // Without offsets the 10 x 10 borders lie inside the client rectangle of 100 x 50: the right
    // column starts at 100 - 10 = 90, the bottom row at 50 - 10 = 40, and the edges fill the gaps
    // between the corners, 10 to 90 across and 10 to 40 down.
    const Case cases[] = {
        {"plain",
         {{{0, 0, 100, 50},
           {0, 0, 10, 10},
           {10, 0, 90, 10},
           {90, 0, 100, 10},
           {90, 10, 100, 40},
           {90, 40, 100, 50},
           {10, 40, 90, 50},
           {0, 40, 10, 50},
           {0, 10, 10, 40}}}},
        // Corner offsets (-10, -10), (10, -10), (10, 10), (-10, 10), edges moved out by 10: the frame lies
        // outside the client rectangle.
        {"outside",
         {{{0, 0, 100, 50},
           {-10, -10, 0, 0},
           {0, -10, 100, 0},
           {100, -10, 110, 0},
           {100, 0, 110, 50},
           {100, 50, 110, 60},
           {0, 50, 100, 60},
           {-10, 50, 0, 60},
           {-10, 0, 0, 50}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.resource);
        Window* made = window(c.resource, c.resource);
        ASSERT_NE(made, nullptr);
        expectRectangles(made, c.rectangles);
        // The box is the background's alone.
        EXPECT_EQ(made->getBoundingBox(), gx::box2f(gx::vec2f(0.f, 0.f), gx::vec2f(100.f, 50.f)));
    }
}

TEST_F(WindowTest, TexturesRepeatAlongTheirPartsAndCornersDoNot)
{
    Window* made = window("tiled");
    ASSERT_NE(made, nullptr);
    const gx::vec4f tile = uvOf("tile", kernel);
    const gx::vec4f ten = uvOf("p1", kernel);
    // The background repeats 100 / 32 and 50 / 32 times.
    expectUV(made, 0,
             gx::vec4f(tile.x, tile.y, tile.x + (tile.z - tile.x) * 3.125f, tile.y + (tile.w - tile.y) * 1.5625f));
    // Top and bottom edges repeat across the client width, left and right edges down its height.
    for (uint32_t part : {2u, 6u})
    {
        // The repeat comes from the client width and not from the quad's length: the edge covers
        // just 80 units, from 10 to 90, but repeats 100 / 10 = 10 times. Down the part the texture
        // is used once.
        expectUV(made, part, gx::vec4f(ten.x, ten.y, ten.x + (ten.z - ten.x) * 10.f, ten.w));
    }
    for (uint32_t part : {4u, 8u})
    {
        // The same rule down the height: 50 / 10 = 5 repeats on a quad 30 units high.
        expectUV(made, part, gx::vec4f(ten.x, ten.y, ten.z, ten.y + (ten.w - ten.y) * 5.f));
    }
    for (uint32_t part : {1u, 3u, 5u, 7u})
    {
        expectUV(made, part, ten);
    }
    // Without a background the first quad keeps the whole unit square.
    Window* bare = window("bare", "bare");
    ASSERT_NE(bare, nullptr);
    expectUV(bare, 0, gx::vec4f(0.f, 0.f, 1.f, 1.f));
}

// A part of no size repeats once instead of dividing by zero.
TEST_F(WindowTest, APartOfNoSizeRepeatsOnce)
{
    Window* made = window("thinTop");
    ASSERT_NE(made, nullptr);
    // The cut-out runs from 0.5 to 0.5 across, which leaves a width of 0 and the full height of
    // 10. The repeat across would be 100 / 0; with a repeat of one the coordinates stay those of
    // the image, as checked next.
    EXPECT_EQ(made->getTileSize(2), gx::vec2f(0.f, 10.f));
    const gx::vec4f thin = uvOf("thin", kernel);
    expectUV(made, 2, thin);
    for (const RenderVertex2D& vertex : made->getVertices())
    {
        EXPECT_TRUE(std::isfinite(vertex.uv.x) && std::isfinite(vertex.uv.y));
    }
}

TEST_F(WindowTest, EachPartTakesTheGroupOfItsTexturesAndTheMaterialOfItsWrap)
{
    Window* made = window("mixed");
    ASSERT_NE(made, nullptr);
    // Wrap index: repeat across + 2 x repeat down.
    const uint32_t wraps[9] = {3, 0, 1, 0, 2, 0, 1, 0, 2};
    for (uint32_t part = 0; part != 9; ++part)
    {
        SCOPED_TRACE("part " + std::to_string(part));
        // The "mixed" record puts the two-texture image in the background and in border entries 1
        // and 5, which are parts 2 and 6.
        const bool masked = part == 0 || part == 2 || part == 6;
        const Window::Part& compiled = made->getPart(part);
        // The texture count picks the group and the wrap index picks the material within it. Part
        // 2 has two textures and repeats across, so it takes material 1 of "ExternalAlpha"; part 4
        // has one and repeats down, so it takes material 2 of "BlendSprite".
        EXPECT_EQ(compiled.material, kernel.group(masked ? "ExternalAlpha" : "BlendSprite")->getMaterial(wraps[part]));
        EXPECT_EQ(compiled.textureCount, masked ? 2u : 1u);
        // The plain parts use p1, p3, p4, p5, p7 and p8, but all of these are made from ten.png.
        // Comparing each with p1 therefore also requires images of one file to share one texture.
        const char* image = masked ? "masked" : "p1";
        EXPECT_EQ(compiled.textures[0], kernel.findAs<ResourceImage>(image)->getTexture());
        EXPECT_EQ(compiled.textures[1], kernel.findAs<ResourceImage>(image)->getTextureAlpha());
        EXPECT_EQ(compiled.textures[1] != nullptr, masked);
    }
    // Released, the parts hold nothing, and the resource's images are let go.
    made->release();
    for (uint32_t part = 0; part != 9; ++part)
    {
        EXPECT_EQ(made->getPart(part).material, nullptr);
        EXPECT_EQ(made->getPart(part).textures[0], nullptr);
    }
    // The window held the last reference to its resource, and the resource in turn held its
    // images, so releasing the window undoes the compilation of both.
    EXPECT_FALSE(kernel.find("mixed")->isCompile());
    EXPECT_FALSE(kernel.find("masked")->isCompile());
}

TEST_F(WindowTest, VerticesFollowTheWorldMatrixAndTheTotalColour)
{
    Window* made = window("plain");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getVertices()[0].color, 0xFFFFFFFFu);
    made->setLocalPosition(gx::vec3f(5.f, 7.f, 0.f));
    made->setScale(gx::vec3f(2.f, 3.f, 1.f));
    made->setLocalColor(ColourValue(1.f, 0.5f, 0.f, 1.f));
    made->setPersonalAlpha(0.5f);
    const uint32_t colour = made->calcTotalColor().getAsARGB();
    // The local alpha of 1 times the personal alpha of 0.5 gives 127.5 of 255, which is cut to 127
    // = 0x7F rather than rounded up.
    EXPECT_EQ(colour >> 24, 0x7Fu);
    // Part 5 (bottom-right) spans (90, 40)-(100, 50) locally.
    const auto& vertices = made->getVertices();
    // Scale comes before the move: 5 + 2 x 90 = 185 and 7 + 3 x 40 = 127. Vertex 20 is the
    // top-left corner of part 5, vertex 22 its bottom-right one.
    EXPECT_FLOAT_EQ(vertices[20].pos.x, 5.f + 2.f * 90.f);
    EXPECT_FLOAT_EQ(vertices[20].pos.y, 7.f + 3.f * 40.f);
    EXPECT_FLOAT_EQ(vertices[22].pos.x, 5.f + 2.f * 100.f);
    EXPECT_FLOAT_EQ(vertices[22].pos.y, 7.f + 3.f * 50.f);
    for (const RenderVertex2D& vertex : vertices)
    {
        EXPECT_EQ(vertex.color, colour);
    }
    EXPECT_EQ(made->getBoundingBox(), gx::box2f(gx::vec2f(5.f, 7.f), gx::vec2f(205.f, 157.f)));
    // A new client size moves the parts and the box at the next look.
    made->setClientSize(gx::vec2f(50.f, 50.f));
    // No explicit update is called; reading the vertices is enough to bring them up to date. The
    // right edge is now at 5 + 2 x 50 = 105, while the bottom stays at 157 because the height did
    // not change.
    EXPECT_FLOAT_EQ(made->getVertices()[22].pos.x, 5.f + 2.f * 50.f);
    EXPECT_EQ(made->getBoundingBox(), gx::box2f(gx::vec2f(5.f, 7.f), gx::vec2f(105.f, 157.f)));
}

TEST_F(WindowTest, ClientSizesClipAndCountInBackgroundTiles)
{
    Window* made = window("tiled");
    ASSERT_NE(made, nullptr);
    // Clipping rounds up to whole background tiles of 32: 100 / 32 = 3.125 becomes 4 tiles or 128,
    // and 50 / 32 = 1.5625 becomes 2 tiles or 64. An exact multiple stays as it is, and 0 stays 0,
    // as the next call shows.
    made->setClientSizeClip(gx::vec2f(100.f, 50.f));
    EXPECT_EQ(made->getClientSize(), gx::vec2f(128.f, 64.f));
    made->setClientSizeClip(gx::vec2f(64.f, 0.f));
    EXPECT_EQ(made->getClientSize(), gx::vec2f(64.f, 0.f));
    // Tile counts are cut to whole numbers, so 2.9 and 1.2 mean 2 and 1 tiles, or 64 x 32. Vertex
    // 2, read below, is the background's bottom-right corner.
    made->setClientSizeInTiles(gx::vec2f(2.9f, 1.2f));
    EXPECT_EQ(made->getClientSize(), gx::vec2f(64.f, 32.f));
    EXPECT_FLOAT_EQ(made->getVertices()[2].pos.x, 64.f);
    EXPECT_TRUE(kernel.errorLines().empty()) << kernel.logger().text();

    // Without a background neither changes the size.
    Window* bare = window("bare", "bare");
    ASSERT_NE(bare, nullptr);
    // The log is compared as a whole further down, so lines from making and enabling the windows
    // must not remain in it.
    kernel.logger().clear();
    bare->setClientSizeClip(gx::vec2f(33.f, 33.f));
    bare->setClientSizeInTiles(gx::vec2f(2.f, 2.f));
    EXPECT_EQ(bare->getClientSize(), gx::vec2f(100.f, 50.f));
    // Not compiled, the tile count is refused first.
    Window* loose = kernel.make<Window>("Window", "loose");
    ASSERT_NE(loose, nullptr);
    loose->setClientSizeInTiles(gx::vec2f(2.f, 2.f));
    // This window was made without the fixture's helper, so it still has the default client size
    // of 100 x 100 and not the helper's 100 x 50.
    EXPECT_EQ(loose->getClientSize(), gx::vec2f(100.f, 100.f));
    EXPECT_EQ(kernel.errorLines(), (std::vector<std::string>{
                                       "Window::setClientSizeClip: 'bare' background not exist",
                                       "Window::setClientSizeInTiles: 'bare' background not exist",
                                       "Window::setClientSizeInTiles: 'loose' not compiled.",
                                   }));
}

TEST_F(WindowTest, WindowAndTileSizes)
{
    Window* made = window("corners", "corners");
    ASSERT_NE(made, nullptr);
    // The client size plus the top-left and bottom-right corner images: 10 + 100 + 14 = 124 across
    // and 12 + 50 + 16 = 78 down.
    EXPECT_EQ(made->getWindowSize(), gx::vec2f(124.f, 78.f));
    EXPECT_EQ(made->getTileSize(0), gx::vec2f(32.f, 32.f));
    EXPECT_EQ(made->getTileSize(1), gx::vec2f(10.f, 12.f));
    EXPECT_EQ(made->getTileSize(5), gx::vec2f(14.f, 16.f));
    kernel.logger().clear();
    // Valid parts are 0 to 8. An argument on either side of that range is logged and answered with
    // a zero size.
    EXPECT_EQ(made->getTileSize(9), gx::vec2f());
    EXPECT_EQ(made->getTileSize(-1), gx::vec2f());
    Window* loose = kernel.make<Window>("Window", "loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->getWindowSize(), gx::vec2f());
    EXPECT_EQ(kernel.errorLines(), (std::vector<std::string>{
                                       "Window::getTileSize: corners invalid tile argument '9'",
                                       "Window::getTileSize: corners invalid tile argument '-1'",
                                       "Window::getWindowSize: 'loose' not compiled",
                                   }));
}

TEST_F(WindowTest, CompileNeedsACompilableResource)
{
    // A window resource with a missing border image cannot compile.
    ASSERT_TRUE(kernel.loadRecords({windowRecord("holed", "", {"p1", "p2", "nothing", "p4", "p5", "p6", "p7", "p8"})},
                                   "holed.bin"));
    Window* loose = kernel.make<Window>("Window", "loose");
    ASSERT_NE(loose, nullptr);
    kernel.logger().clear();
    // Enabling compiles the window, so a window without a resource is refused here and writes the
    // first of the errors checked below.
    EXPECT_FALSE(loose->enable());
    EXPECT_FALSE(loose->isCompile());
    loose->setResourceWindow(kernel.findAs<ResourceWindow>("holed"));
    EXPECT_FALSE(loose->compile());
    const std::vector<std::string> errors = kernel.errorLines();
    // The resource may log lines of its own between the window's two, so just the first and the
    // last are compared. The size is asserted, because front() and back() on an empty vector are
    // undefined.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors.front(), "Window::_compile 'loose' resource is null");
    EXPECT_EQ(errors.back(), "Window::_compile 'loose' resource 'holed' invalid compile");

    // Another resource recompiles a compiled window; the same one does nothing.
    Window* made = window("plain");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(kernel.find("plain")->countReference(), 1u);
    made->setResourceWindow(kernel.findAs<ResourceWindow>("plain"));
    // The count stays at 1: setting the resource already in use neither takes a second reference
    // nor drops the one held.
    EXPECT_EQ(kernel.find("plain")->countReference(), 1u);
    made->setResourceWindow(kernel.findAs<ResourceWindow>("corners"));
    EXPECT_TRUE(made->isCompile());
    // The recompilation lets the old resource go and takes one reference on the new one. Part 5
    // then measures 14 x 16, the bottom-right image of "corners", which shows that the parts were
    // rebuilt too.
    EXPECT_EQ(kernel.find("plain")->countReference(), 0u);
    EXPECT_EQ(kernel.find("corners")->countReference(), 1u);
    EXPECT_EQ(made->getTileSize(5), gx::vec2f(14.f, 16.f));
}
} // namespace Ostrel::Tests
