// Real frames of text fields: block and DejaVu fonts made by tools/make_font.py, drawn by the render
// service on the Direct3D 9 render system (offscreen SDL video, OpenGL through Mesa) and read back with the
// service's screenshot.

#include "Metadata/MetadataTestKernel.h"
#include "Nodes/Camera2D.h"
#include "Nodes/NodeTestKernel.h"
#include "Nodes/TextFieldKernel.h"
#include "Support/RenderWindow.h"
#include "Support/ViewportApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Size = 192;

enum class Pixel
{
    Dark,
    Text,
    Outline,
    Other
};

class TextFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            m_screen.open(kernel.provider(), L"OstrelTextFrameTestWnd", Size, kernel.str("Window")));
        ASSERT_NO_FATAL_FAILURE(services.setUp(kernel.provider(), kernel.dir().str(), nullptr, false));
        // 8 x 16 blocks drawn 1 right and 2 down of the pen, advance 10; the font image leaves a border of
        // one pixel clear that the outline image fills.
        BlockFontSpec spec;
        for (const char* code : {"a", "b", "c", "d", "A"})
        {
            spec.glyphs.push_back(BlockGlyph{code, 8, 16, 10, 1, 2});
        }
        spec.glyphs.push_back(BlockGlyph{" ", 0, 0, 5});
        spec.outline = true;
        spec.inset = 1;
        std::vector<std::string> records = services.blockFont("Block", spec);
        services.makeFont("dejavu-font", "{\"image\": \"dejavu.png\", \"glyphs\": \"dejavu.bin\", \"truetype\": "
                                         "{\"font\": \"DejaVu-Sans\", \"size\": 32, \"chars\": \"AHELO\"}}");
        for (std::string& record : TextFieldServices::fontRecords("DejaVu", "dejavu.bin", "dejavu.png"))
        {
            records.push_back(std::move(record));
        }
        ASSERT_TRUE(services.loadResources("fonts.bin", records));
        m_render = m_screen.render();
        // Half a pixel up and left, so that every pixel of a glyph shows exactly one texel.
        m_camera = std::make_unique<WindowCamera>(m_render, Size, kernel.str("Window"), gx::vec2f(-0.5f, -0.5f));
    }

    void TearDown() override
    {
        services.tearDown();
        m_screen.close();
    }

    // A green block-font field with a red outline at (40, 30).
    TextField* blockField(const std::string& text)
    {
        TextField* field = services.field("text", "Block");
        field->setText(text);
        field->setLocalColor(ColourValue(0.f, 1.f, 0.f, 1.f));
        field->setOutlineColor(ColourValue(1.f, 0.f, 0.f, 1.f));
        field->setLocalPosition(gx::vec3f(40.f, 30.f, 0.f));
        EXPECT_TRUE(field->enable());
        return field;
    }

    // Draws the node in a frame on black and reads the frame back.
    std::vector<Pixel> draw(Node* node)
    {
        EXPECT_TRUE(m_render->beginScene());
        m_render->clear(0xFF000000);
        node->render(m_camera.get(), 0);
        m_render->endScene();
        std::vector<Pixel> pixels = readBack();
        m_render->swapBuffers();
        return pixels;
    }

    std::vector<Pixel> readBack()
    {
        const RenderTexturePtr& shot = m_screen.shot();
        m_render->screenshot(shot, gx::vec4f(0.f, 0.f, float(Size), float(Size)));
        int pitch = 0;
        const auto* bits = static_cast<const uint8_t*>(shot->lock(&pitch, Rect(0, 0, Size, Size), true));
        std::vector<Pixel> pixels(Size * Size, Pixel::Other);
        if (bits == nullptr)
        {
            ADD_FAILURE() << "the screenshot could not be read";
            return pixels;
        }
        for (uint32_t y = 0; y != Size; ++y)
        {
            const uint8_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(pitch);
            for (uint32_t x = 0; x != Size; ++x)
            {
                // Green is the middle channel whatever the order of red and blue.
                const uint8_t first = row[x * 4], green = row[x * 4 + 1], third = row[x * 4 + 2];
                Pixel& pixel = pixels[y * Size + x];
                if (first < 40 && green < 40 && third < 40)
                {
                    pixel = Pixel::Dark;
                }
                else if (green > 215 && first < 40 && third < 40)
                {
                    pixel = Pixel::Text;
                }
                else if (green < 40 && (first > 215) != (third > 215))
                {
                    pixel = Pixel::Outline;
                }
            }
        }
        shot->unlock();
        return pixels;
    }

    static Pixel at(const std::vector<Pixel>& pixels, int x, int y) { return pixels[y * Size + x]; }

    NodeTestKernelOn<MetadataTestKernel> kernel;
    RenderWindow m_screen;
    TextFieldServices services;
    RenderServiceInterface* m_render = nullptr;
    std::unique_ptr<WindowCamera> m_camera;
};
} // namespace

// Each glyph of "ab c" lands where the layout puts it: its inside in the text colour, its border (the
// outline image's part beyond the font image's) in the outline colour, everything else black.
TEST_F(TextFrameTest, BlockGlyphsLandWhereTheLayoutSays)
{
    TextField* field = blockField("ab c");
    const std::vector<Pixel> pixels = draw(field);
    // Pen positions of a, b and c (after a blank of 5); each block is 1 right and 2 down of its pen.
    const int pens[] = {0, 10, 25};
    int wrong = 0;
    for (int y = 0; y != int(Size); ++y)
    {
        for (int x = 0; x != int(Size); ++x)
        {
            Pixel expected = Pixel::Dark;
            for (int pen : pens)
            {
                const int left = 40 + pen + 1, top = 30 + 2;
                if (x >= left && x < left + 8 && y >= top && y < top + 16)
                {
                    const bool border = x == left || x == left + 7 || y == top || y == top + 15;
                    expected = border ? Pixel::Outline : Pixel::Text;
                }
            }
            if (at(pixels, x, y) != expected)
            {
                ++wrong;
                ADD_FAILURE_AT(__FILE__, __LINE__) << "pixel " << x << "," << y << " is " << int(at(pixels, x, y)) << " not " << int(expected);
                if (wrong > 10)
                {
                    return;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(TextFrameTest, TrueTypeTextStaysInsideItsTextSize)
{
    TextField* field = services.field("hello", "DejaVu");
    field->setText("HELLO");
    field->setLocalPosition(gx::vec3f(40.f, 30.f, 0.f));
    ASSERT_TRUE(field->enable());
    const gx::vec2f size = field->getTextSize();
    ASSERT_GT(size.x, 80.f);
    ASSERT_LT(size.x, 150.f);
    const std::vector<Pixel> pixels = draw(field);
    int outside = 0;
    for (int y = 0; y != int(Size); ++y)
    {
        for (int x = 0; x != int(Size); ++x)
        {
            const bool inside = x >= 40 && x < 40 + size.x && y >= 30 && y < 30 + size.y;
            if (at(pixels, x, y) != Pixel::Dark && !inside)
            {
                ++outside;
            }
        }
    }
    EXPECT_EQ(outside, 0);
    // Every glyph lights pixels within its own advance.
    float pen = 40.f;
    for (const CharData& glyph : field->getLines().front().getChars())
    {
        const float advance = std::floor(glyph.ratio * field->getFontHeight());
        int lit = 0;
        for (int y = 30; y < 30 + int(size.y); ++y)
        {
            for (int x = int(pen); x < int(pen + advance); ++x)
            {
                lit += at(pixels, x, y) != Pixel::Dark ? 1 : 0;
            }
        }
        EXPECT_GT(lit, 20) << "glyph " << glyph.code;
        pen += advance;
    }
}

TEST_F(TextFrameTest, ATextUnderARotatedParentTurnsWithIt)
{
    auto* nodes = getService<NodeServiceInterface>(kernel.provider());
    auto* parent = dynamic_cast<Node*>(nodes->createNode(kernel.str("Node")));
    ASSERT_NE(parent, nullptr);
    parent->setLocalPosition(gx::vec3f(64.f, 20.f, 0.f));
    parent->setAngle(1.5707964f);
    TextField* field = services.field("turned", "Block");
    field->setText("aa");
    field->setLocalColor(ColourValue(0.f, 1.f, 0.f, 1.f));
    field->enableOutline(false);
    parent->addChildren(field);
    ASSERT_TRUE(parent->enable());
    const std::vector<Pixel> pixels = draw(parent);
    // Each glyph's centre, local (1 + 4 + pen, 2 + 8), through the parent's world matrix.
    const gx::mat4f& world = field->getWorldMatrix();
    for (float pen : {0.f, 10.f})
    {
        const gx::vec3f centre = gx::transformPoint(gx::vec3f(pen + 5.f, 10.f, 0.f), world);
        EXPECT_EQ(at(pixels, int(centre.x), int(centre.y)), Pixel::Text) << pen;
        // Where the glyph would be without the turn there is nothing.
        EXPECT_EQ(at(pixels, int(64.f + pen + 5.f), int(20.f + 10.f)), Pixel::Dark) << pen;
    }
    // A quarter turn: the line runs down the screen.
    EXPECT_EQ(std::lround(gx::transformPoint(gx::vec3f(10.f, 0.f, 0.f), world).x), 64);
    parent->destroy();
}

// The maximum character count limits the quads drawn of both arrays; any negative count draws all.
TEST_F(TextFrameTest, MaximumCharacterCountLimitsTheQuads)
{
    TextField* field = blockField("abcd");
    m_render->enableDebugMode(true);
    struct Row
    {
        int maximum;
        uint32_t quads;
    };
    for (const Row& row : {Row{3, 3}, Row{-1, 4}, Row{-5, 4}, Row{0, 0}, Row{9, 4}})
    {
        SCOPED_TRACE(row.maximum);
        field->setMaxCharCount(row.maximum);
        const std::vector<Pixel> pixels = draw(field);
        // Text and outline quads, two triangles each.
        EXPECT_EQ(m_render->getDebugInfo().triangle, row.quads * 2 * 2);
        EXPECT_EQ(at(pixels, 40 + 30 + 5, 30 + 10), row.quads == 4 ? Pixel::Text : Pixel::Dark);
        EXPECT_EQ(at(pixels, 40 + 20 + 5, 30 + 10), row.quads >= 3 ? Pixel::Text : Pixel::Dark);
    }
    m_render->enableDebugMode(false);
}

// 2000 characters and more (8000 vertices and more in one array) reach the render service in pieces.
TEST_F(TextFrameTest, LongTextsAreDrawnInPieces)
{
    std::string text;
    for (int word = 0; word != 500; ++word)
    {
        text += "abcd ";
    }
    TextField* field = blockField(text);
    field->setMaxLen(50.f);
    // Blanks at the breaks go; the trailing one stays on the last line.
    ASSERT_EQ(field->getCharCount(), 2001);
    m_render->enableDebugMode(true);
    kernel.logger().clear();
    const std::vector<Pixel> pixels = draw(field);
    EXPECT_EQ(m_render->getDebugInfo().triangle, 2001u * 2 * 2);
    EXPECT_FALSE(kernel.logger().contains("addRenderQuad count"));
    EXPECT_EQ(at(pixels, 40 + 5, 30 + 10), Pixel::Text);
    EXPECT_EQ(at(pixels, 40 + 5, 30 + 20 + 10), Pixel::Text);
    m_render->enableDebugMode(false);
}
// Through the engine's own 2D camera over the whole window the text shows at its place. The camera keeps
// the Direct3D 9 pixel centres, so the pixels along a glyph's edges mix texels; its inside (two pixels in
// from every edge) is the text colour and nothing lights more than a pixel beyond its edges.
TEST_F(TextFrameTest, ThroughA2DCameraTheTextShowsAtItsPlace)
{
    ViewportApplication application;
    application.show(Resolution(Size, Size), Resolution(Size, Size));
    kernel.provider()->registerService("ApplicationService", &application);
    auto* nodes = getService<NodeServiceInterface>(kernel.provider());
    auto* camera = dynamic_cast<Camera2D*>(nodes->createNode(kernel.str("Camera2D")));
    ASSERT_NE(camera, nullptr);
    camera->setViewport(Viewport(0.f, 0.f, float(Size), float(Size)));
    ASSERT_TRUE(camera->enable());

    TextField* field = blockField("ab");
    field->enableOutline(false);
    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF000000);
    field->render(camera, 0);
    m_render->endScene();
    const std::vector<Pixel> pixels = readBack();
    m_render->swapBuffers();

    int wrong = 0;
    for (int y = 0; y != int(Size); ++y)
    {
        for (int x = 0; x != int(Size); ++x)
        {
            bool inside = false;
            bool near = false;
            for (int pen : {0, 10})
            {
                const int left = 40 + pen + 1, top = 30 + 2;
                inside = inside || (x >= left + 2 && x <= left + 5 && y >= top + 2 && y <= top + 13);
                near = near || (x >= left - 1 && x <= left + 8 && y >= top - 1 && y <= top + 16);
            }
            const Pixel pixel = at(pixels, x, y);
            if ((inside && pixel != Pixel::Text) || (!near && pixel != Pixel::Dark))
            {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    camera->destroy();
    kernel.provider()->unregisterService("ApplicationService");
}
} // namespace Ostrel::Tests
