// Real frames of sprites: a scene with a 2D layer and sprites of PNG pictures made by ImageMagick, loaded
// by the resource manager, drawn through the engine's 2D camera by the render service on the Direct3D 9
// render system over a 320 x 240 window (offscreen SDL video, OpenGL through Mesa) and read back with the
// service's screenshot.

#include "Metadata/MetadataTestKernel.h"
#include "Nodes/Camera2D.h"
#include "Nodes/Layer2D.h"
#include "Nodes/NodeTestKernel.h"
#include "Nodes/Scene.h"
#include "Nodes/Sprite.h"
#include "Nodes/TextFieldKernel.h"
#include "Resources/ImageResourceKernel.h"
#include "Resources/ResourceImage.h"
#include "Support/RenderWindow.h"
#include "Support/ViewportApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;
// The clear colour: opaque blue.
constexpr uint32_t Clear = 0xFF0000FFu;

struct Rgb
{
    int r;
    int g;
    int b;
};

bool near(const Rgb& pixel, const Rgb& expected, int tolerance)
{
    return std::abs(pixel.r - expected.r) <= tolerance && std::abs(pixel.g - expected.g) <= tolerance &&
           std::abs(pixel.b - expected.b) <= tolerance;
}

const Rgb Red{255, 0, 0};
const Rgb Blue{0, 0, 255};

// A rectangle of window pixels, [left, right) x [top, bottom).
struct Box
{
    int left;
    int top;
    int right;
    int bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class SpriteFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_screen.open(kernel.provider(), L"OstrelSpriteFrameTestWnd", Width, Height,
                                              kernel.str("Window")));
        ASSERT_NO_FATAL_FAILURE(services.setUp(kernel.provider(), kernel.dir().str(), nullptr, false));
        m_application.show(Resolution(Width, Height), Resolution(Width, Height));
        kernel.provider()->registerService("ApplicationService", &m_application);
        const std::string folder = kernel.dir().str();
        ASSERT_EQ(runCommand("convert -size 100x50 xc:red png32:'" + folder + "/red.png'"), 0);
        // Red on the left half, blue on the right.
        ASSERT_EQ(runCommand("convert -size 50x50 xc:red -size 50x50 xc:blue +append png32:'" + folder +
                             "/halves.png'"),
                  0);
        ASSERT_TRUE(services.loadResources(
            "images.bin", {imageRecord("red", "red.png"), imageRecord("halves", "halves.png")}));
        m_render = m_screen.render();
        m_nodes = getService<NodeServiceInterface>(kernel.provider());

        m_scene = make<Scene>("Scene", "scene");
        m_layer = make<Layer2D>("Layer2D", "layer");
        m_scene->addChildren(m_layer);
        m_sprite = make<Sprite>("Sprite", "sprite");
        m_sprite->setImageResource(services.resource<ResourceImage>("red"));
        m_sprite->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
        m_layer->addChildren(m_sprite);
        ASSERT_TRUE(m_scene->enable()) << kernel.logger().text();
        ASSERT_TRUE(m_sprite->isActivate());
        m_camera = make<Camera2D>("Camera2D", "camera");
        m_camera->setViewport(Viewport(0.f, 0.f, float(Width), float(Height)));
        ASSERT_TRUE(m_camera->enable());
    }

    void TearDown() override
    {
        for (NodeWeak& node : m_made)
        {
            if (node && node->getParent() == nullptr)
            {
                node->destroy();
            }
        }
        m_made.clear();
        kernel.provider()->unregisterService("ApplicationService");
        services.tearDown();
        m_screen.close();
    }

    template <class T> T* make(const char* type, const char* name)
    {
        auto* made = dynamic_cast<T*>(m_nodes->createNode(kernel.str(type)));
        EXPECT_NE(made, nullptr) << type;
        if (made != nullptr)
        {
            made->setName(kernel.str(name));
            m_made.emplace_back(made);
        }
        return made;
    }

    // One frame of the scene through the camera on the clear colour, read back as RGB (the screenshot
    // holds blue, green, red and alpha bytes).
    std::vector<Rgb> draw()
    {
        std::vector<Rgb> pixels(Width * Height, Rgb{-1, -1, -1});
        EXPECT_TRUE(m_render->beginScene());
        m_render->clear(Clear);
        m_scene->render(m_camera, 0);
        m_render->endScene();
        const RenderTexturePtr& shot = m_screen.shot();
        m_render->screenshot(shot, gx::vec4f(0.f, 0.f, float(Width), float(Height)));
        int pitch = 0;
        const auto* bits = static_cast<const uint8_t*>(shot->lock(&pitch, Rect(0, 0, Width, Height), true));
        if (bits == nullptr)
        {
            ADD_FAILURE() << "the screenshot could not be read";
        }
        else
        {
            for (uint32_t y = 0; y != Height; ++y)
            {
                const uint8_t* row = bits + size_t(y) * size_t(pitch);
                for (uint32_t x = 0; x != Width; ++x)
                {
                    pixels[y * Width + x] = Rgb{row[x * 4 + 2], row[x * 4 + 1], row[x * 4]};
                }
            }
            shot->unlock();
        }
        m_render->swapBuffers();
        return pixels;
    }

    // Counts the pixels within the box (or, with `outside`, everywhere but in it) that are not the colour.
    static int wrongIn(const std::vector<Rgb>& pixels, const Box& box, const Rgb& colour,
                       bool outside = false, int tolerance = 8)
    {
        int wrong = 0;
        for (int y = 0; y != int(Height); ++y)
        {
            for (int x = 0; x != int(Width); ++x)
            {
                if (box.contains(x, y) != outside &&
                    !near(pixels[size_t(y) * Width + size_t(x)], colour, tolerance))
                {
                    ++wrong;
                }
            }
        }
        return wrong;
    }
    // The pixels that are not the colour within the box or not the clear colour outside it.
    static int wrongPixels(const std::vector<Rgb>& pixels, const Box& box, const Rgb& inside,
                           int tolerance = 8)
    {
        return wrongIn(pixels, box, inside, false, tolerance) + wrongIn(pixels, box, Blue, true, tolerance);
    }
    static Rgb at(const std::vector<Rgb>& pixels, int x, int y)
    {
        return pixels[size_t(y) * Width + size_t(x)];
    }

    NodeTestKernelOn<MetadataTestKernel> kernel;
    RenderWindow m_screen;
    TextFieldServices services;
    ViewportApplication m_application;
    RenderServiceInterface* m_render = nullptr;
    NodeServiceInterface* m_nodes = nullptr;
    std::vector<NodeWeak> m_made;
    Scene* m_scene = nullptr;
    Layer2D* m_layer = nullptr;
    Sprite* m_sprite = nullptr;
    Camera2D* m_camera = nullptr;
};
} // namespace

TEST_F(SpriteFrameTest, ASpriteCoversItsImageRectangle)
{
    EXPECT_EQ(wrongPixels(draw(), Box{10, 20, 110, 70}, Red), 0);
}

TEST_F(SpriteFrameTest, AContentOfTwiceTheWindowShowsItAtHalfSize)
{
    m_application.show(Resolution(640, 480), Resolution(Width, Height));
    m_camera->setViewport(Viewport(0.f, 0.f, 640.f, 480.f));
    EXPECT_EQ(wrongPixels(draw(), Box{5, 10, 55, 35}, Red), 0);
}

TEST_F(SpriteFrameTest, FlipXMirrorsTheImage)
{
    // Red on the left half, blue on the right; the pixels next to the seam mix the two.
    m_sprite->setImageResource(services.resource<ResourceImage>("halves"));
    ASSERT_TRUE(m_sprite->isActivate());
    std::vector<Rgb> pixels = draw();
    EXPECT_EQ(wrongIn(pixels, Box{10, 20, 58, 70}, Red), 0);
    EXPECT_EQ(wrongIn(pixels, Box{62, 20, 110, 70}, Blue), 0);
    m_sprite->setFlipX(true);
    pixels = draw();
    EXPECT_EQ(wrongIn(pixels, Box{10, 20, 58, 70}, Blue), 0);
    EXPECT_EQ(wrongIn(pixels, Box{62, 20, 110, 70}, Red), 0);
    EXPECT_EQ(wrongIn(pixels, Box{10, 20, 110, 70}, Blue, true), 0);
}

TEST_F(SpriteFrameTest, HalfTheLayersAlphaBlendsHalfOverTheClearColour)
{
    m_layer->setLocalAlpha(0.5f);
    const std::vector<Rgb> pixels = draw();
    auto* materials = getService<RenderMaterialServiceInterface>(kernel.provider());
    EXPECT_EQ(m_sprite->getMaterialGroup(), materials->getMaterialGroup(kernel.str("BlendSprite")));
    EXPECT_EQ(wrongPixels(pixels, Box{10, 20, 110, 70}, Rgb{128, 0, 128}, 2), 0);
}

TEST_F(SpriteFrameTest, ALayerWithARenderViewportDrawsOnlyInsideIt)
{
    m_layer->setRenderViewport(Viewport(0.f, 0.f, 60.f, float(Height)));
    ASSERT_NE(m_layer->getLayerCamera(), nullptr);
    EXPECT_EQ(wrongPixels(draw(), Box{10, 20, 60, 70}, Red), 0);
}

TEST_F(SpriteFrameTest, ACameraMovedRightCropsTheLeft)
{
    m_camera->setLocalPosition(gx::vec3f(100.f, 0.f, 0.f));
    EXPECT_EQ(wrongPixels(draw(), Box{100, 20, 110, 70}, Red), 0);
}
} // namespace Ostrel::Tests
