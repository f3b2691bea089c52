// Sprites made through the node prototypes over images loaded from resource files (pictures by
// ImageMagick, files by tools/make_metadata.py) into textures of the recording render system: the
// material each one chooses, the textures it draws with, what a change of opacity, image or size does,
// its bounding box and its failures.

#include "Nodes/NodeTestKernel.h"
#include "Nodes/SpriteTestKernel.h"
#include "Services/RenderMaterial.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Drives sprites from image records to recorded draw calls and checks what they chose on the way.
// SetUp joins the kernel to a recording render system and opens a window; loadImages then writes
// the pictures and registers the images, which has to happen before a sprite is made over one of
// them by name. Enabling a sprite compiles its image, and draw renders a frame in which a stale
// material is chosen again. The call log in m_system is shared by draw and linesOf and is cleared
// at the start of draw, so counts describe the latest frame only.
class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT inside a called function leaves only that function, so the wrapper is needed
        // to stop SetUp as well. The window comes second because it is created through the
        // kernel's render service.
        ASSERT_NO_FATAL_FAILURE(m_kernel.setUp(&m_system));
        ASSERT_TRUE(m_kernel.m_render->createRenderWindow(Resolution(320, 240), Resolution(320, 240),
                                                          Viewport(0.f, 0.f, 320.f, 240.f), 32, false,
                                                          nullptr, 0, 0));
    }
    void TearDown() override { m_kernel.tearDown(); }

    // Pictures of 100 x 50: with an alpha channel, without one, a grey mask; and the images over them, among
    // them one with a separate alpha texture and a cut of it.
    void loadImages()
    {
        // Both pictures are plain opaque red and differ only in having an alpha channel. That is
        // enough to tell them apart: a fully opaque sprite over the first still blends, while one
        // over the second is solid.
        m_kernel.picture("alpha.png", 100, 50, "xc:red", "png32");
        m_kernel.picture("opaque.png", 100, 50, "xc:red", "png24");
        m_kernel.greyPng("mask.png", 100, 50, "gradient:white-black");
        // Builds a record that pairs a colour picture with the shared mask, which gives the image
        // a second, separate alpha texture.
        const auto multiplied = [](const char* name, const char* rgb)
        {
            return resourceRecord(
                "Meta_ResourceImageMultiplyRGBAndAlpha", name, "ResourceImageMultiplyRGBAndAlpha",
                std::string("\"RGBFilePath\": \"") + rgb + "\", \"AlphaFilePath\": \"mask.png\"");
        };
        // The record "missing" names a picture that is not written above. Loading must succeed all
        // the same, because the file is needed only when a sprite compiles the image, and the
        // failure test relies on that.
        ASSERT_TRUE(m_kernel.loadRecords({
            imageRecord("alpha", "alpha.png"),
            imageRecord("opaque", "opaque.png"),
            imageRecord("wrapU", "alpha.png", "\"WrapU\": true"),
            imageRecord("wrapV", "alpha.png", "\"WrapV\": true"),
            imageRecord("wrapUV", "alpha.png", "\"WrapU\": true, \"WrapV\": true"),
            imageRecord("missing", "missing.png"),
            multiplied("masked", "opaque.png"),
            resourceRecord("Meta_ResourceImageSubstract", "maskedOpaque", "ResourceImageSubstract",
                           "\"ImageResource\": \"masked\", \"UV\": [0, 0, 1, 1], \"Alpha\": false"),
        })) << m_kernel.logger().text();
    }

    // One frame of the sprites through the camera, recorded.
    void draw(std::initializer_list<Sprite*> sprites)
    {
        // Cleared before the scene begins, so calls made while enabling or during an earlier frame
        // do not count.
        m_system.clearCalls();
        ASSERT_TRUE(m_kernel.m_render->beginScene());
        for (Sprite* sprite : sprites)
        {
            sprite->render(&m_camera, 0);
        }
        m_kernel.m_render->endScene();
    }
    // Counts by prefix: rfind with position 0 can match only at the start of a line. A shorter
    // prefix therefore widens the count, as "setTexture 1 #" does to cover any image on stage 1.
    size_t linesOf(const std::string& start) const
    {
        const std::vector<std::string>& calls = m_system.calls();
        return size_t(std::count_if(calls.begin(), calls.end(),
                                    [&start](const std::string& line) { return line.rfind(start, 0) == 0; }));
    }
    // The cast holds because the textures here are made by the recording render system. The
    // texture must not be null.
    uint32_t imageId(const RenderTexturePtr& texture) const
    {
        return static_cast<const RecordingImage*>(texture->getImage().get())->id();
    }
    // Gives null when the group does not exist. Index 0 is the material without wrapping.
    const RenderMaterial* materialOf(const char* group, uint32_t index = 0) const
    {
        const RenderMaterialGroup* found = m_kernel.group(group);
        return found != nullptr ? found->getMaterial(index) : nullptr;
    }
    // The name of the group whose material 0..7 the sprite uses.
    std::string groupOf(const Sprite* sprite) const
    {
        for (const char* name :
             {"BlendSprite", "SolidSprite", "OnlyColor", "ExternalAlpha", "ExternalAlpha_OnlyColor",
              "ParticleIntensive", "ParticleBlend", "Accumulator", "Debug"})
        {
            // Compares the group objects themselves, so the sprite must hold the very group the
            // kernel finds under that name.
            if (m_kernel.group(name) == sprite->getMaterialGroup())
            {
                return name;
            }
        }
        return "none";
    }

    // Declared before the kernel, which keeps using it, so it is destroyed after it.
    RecordingRenderSystem m_system;
    SpriteTestKernel m_kernel;
    TestCamera m_camera{Viewport(0.f, 0.f, 320.f, 240.f)};
};
} // namespace

TEST_F(SpriteTest, MaterialFollowsTheImageTheSwitchesAndTheOpacity)
{
    ASSERT_NO_FATAL_FAILURE(loadImages());
    struct Row
    {
        const char* image;
        bool disableTextureColor;
        bool blendAdd;
        // False stands for a personal alpha of 0.5, true for a sprite left fully opaque.
        bool solid;
        const char* group;
        uint32_t textures;
    };
    // With an alpha texture, disabling the texture colour decides first, additive blending has no
    // effect, and only an opaque sprite over an image declared without alpha drops to SolidSprite
    // and one texture. Without an alpha texture additive blending decides first, even over a
    // disabled colour, then the disabled colour, and then opacity: "opaque" is solid at full alpha
    // and blended at 0.5, while "alpha" is blended in both cases.
    const Row rows[] = {
        // With an alpha texture: the multiplied image says its texture has an alpha channel, the cut of
        // it declared without alpha says not.
        {"maskedOpaque", true, false, true, "ExternalAlpha_OnlyColor", 2},
        {"masked", true, true, false, "ExternalAlpha_OnlyColor", 2},
        {"masked", false, false, true, "ExternalAlpha", 2},
        {"masked", false, true, false, "ExternalAlpha", 2},
        {"maskedOpaque", false, false, false, "ExternalAlpha", 2},
        {"maskedOpaque", false, false, true, "SolidSprite", 1},
        {"maskedOpaque", false, true, true, "SolidSprite", 1},
        // Without one.
        {"opaque", false, true, true, "ParticleIntensive", 1},
        {"alpha", true, true, false, "ParticleIntensive", 1},
        {"opaque", true, false, true, "OnlyColor", 1},
        {"alpha", true, false, false, "OnlyColor", 1},
        {"alpha", false, false, true, "BlendSprite", 1},
        {"alpha", false, false, false, "BlendSprite", 1},
        {"opaque", false, false, false, "BlendSprite", 1},
        {"opaque", false, false, true, "SolidSprite", 1},
    };
    int index = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.image) + " disable " + std::to_string(row.disableTextureColor) +
                     " add " + std::to_string(row.blendAdd) + " solid " + std::to_string(row.solid));
        const std::string name = "sprite" + std::to_string(index++);
        Sprite* sprite = m_kernel.sprite(name.c_str(), row.image);
        ASSERT_TRUE(sprite->enable()) << m_kernel.logger().text();
        // The switches are set after enabling, so the row also requires that an already compiled
        // sprite takes them up by the next draw.
        sprite->disableTextureColor(row.disableTextureColor);
        sprite->setBlendAdd(row.blendAdd);
        if (!row.solid)
        {
            sprite->setPersonalAlpha(0.5f);
        }
        draw({sprite});
        EXPECT_EQ(groupOf(sprite), row.group);
        // Index 0 is expected because none of the images in the table wraps.
        EXPECT_EQ(sprite->getMaterial(), materialOf(row.group));
        EXPECT_EQ(sprite->getTextureCount(), row.textures);
        // What the frame drew with: the image's texture on stage 0, its alpha texture on stage 1 when two
        // are used.
        const ResourceImage* image = sprite->getImageResource();
        EXPECT_EQ(linesOf("drawIndexedPrimitive"), 1u);
        EXPECT_EQ(linesOf("setTexture 0 #" + std::to_string(imageId(image->getTexture()))), 1u);
        if (row.textures == 2)
        {
            EXPECT_EQ(linesOf("setTexture 1 #" + std::to_string(imageId(image->getTextureAlpha()))), 1u);
        }
        else
        {
            // For the solid rows over "maskedOpaque" this matters most: the image does have an
            // alpha texture, yet the frame must not bind it.
            EXPECT_EQ(linesOf("setTexture 1 #"), 0u);
        }
        sprite->destroy();
    }
}

TEST_F(SpriteTest, MaterialIndexIsWrapXPlusTwiceWrapY)
{
    ASSERT_NO_FATAL_FAILURE(loadImages());
    // The index is a pair of bits, 1 for wrapping across and 2 for wrapping down, so both together
    // give 1 + 2 = 3. The checks below take the same bits apart again.
    const std::pair<const char*, uint32_t> images[] = {
        {"alpha", 0}, {"wrapU", 1}, {"wrapV", 2}, {"wrapUV", 3}};
    for (const auto& [image, index] : images)
    {
        SCOPED_TRACE(image);
        Sprite* sprite = m_kernel.sprite(image, image);
        ASSERT_TRUE(sprite->enable());
        EXPECT_EQ(sprite->getWrapX(), (index & 1) != 0);
        EXPECT_EQ(sprite->getWrapY(), (index & 2) != 0);
        // Chooses the material directly, so this test needs no frame.
        sprite->updateMaterial();
        EXPECT_EQ(sprite->getMaterial(), materialOf("BlendSprite", index));
    }
}

TEST_F(SpriteTest, OpacityChangesChooseTheMaterialAgainAtTheNextDraw)
{
    ASSERT_NO_FATAL_FAILURE(loadImages());
    Node* parent = m_kernel.make("Node", "parent");
    Sprite* sprite = m_kernel.sprite("solid", "opaque");
    parent->addChildren(sprite);
    ASSERT_TRUE(parent->enable());
    draw({sprite});
    EXPECT_EQ(groupOf(sprite), "SolidSprite");

    // The setter only raises the flag. The old group stays in place until a draw, which is why the
    // group is checked both before and after it.
    sprite->setPersonalAlpha(0.5f);
    EXPECT_TRUE(sprite->isInvalidateMaterial());
    EXPECT_EQ(groupOf(sprite), "SolidSprite");
    draw({sprite});
    EXPECT_EQ(groupOf(sprite), "BlendSprite");
    // The shift leaves the alpha byte of the ARGB colour: 0.5 * 255 = 127.5, cut down to 127,
    // which is 0x7F.
    EXPECT_EQ(sprite->getVertices()[0].color >> 24, 0x7Fu);

    // Back to opaque, then made see-through by the parent's colour.
    sprite->setPersonalAlpha(1.f);
    draw({sprite});
    EXPECT_EQ(groupOf(sprite), "SolidSprite");
    // The sprite's own alpha is 1 here, so the change can reach it only through the parent: 1 *
    // 0.25 = 0.25.
    parent->setLocalAlpha(0.25f);
    EXPECT_TRUE(sprite->isInvalidateMaterial());
    draw({sprite});
    EXPECT_EQ(groupOf(sprite), "BlendSprite");
    // A colour change that keeps the opacity keeps the material.
    sprite->setPersonalColor(ColourValue(0.5f, 0.5f, 0.5f, 1.f));
    // The draw above cleared the flag and the new colour has alpha 1 as before, so the total stays
    // at 0.25 and there is nothing to choose again.
    EXPECT_FALSE(sprite->isInvalidateMaterial());
}

TEST_F(SpriteTest, TheSameImageAgainDoesNotRecompileAnotherSwapsTheReference)
{
    ASSERT_NO_FATAL_FAILURE(loadImages());
    ResourceImage* alpha = m_kernel.findAs<ResourceImage>("alpha");
    ResourceImage* opaque = m_kernel.findAs<ResourceImage>("opaque");
    Sprite* sprite = m_kernel.sprite("hero", "alpha");
    ASSERT_TRUE(sprite->enable());
    // An enabled sprite holds exactly one reference to its image; the counts below follow that one
    // as it moves.
    EXPECT_EQ(alpha->countReference(), 1);
    draw({sprite});
    // The flag has to be clear at this point, or the check after setting the same image would
    // prove nothing.
    ASSERT_FALSE(sprite->isInvalidateMaterial());

    m_kernel.logger().clear();
    sprite->setImageResource(alpha);
    // An empty log, cleared just before, shows that setting the same image passed without any
    // message.
    EXPECT_EQ(m_kernel.logger().text(), "");
    EXPECT_FALSE(sprite->isInvalidateMaterial());
    EXPECT_EQ(alpha->countReference(), 1);

    sprite->setImageResource(opaque);
    // The swap recompiles within the call: the sprite is active again at once and its first
    // texture is already the new one, while the material waits for the next draw.
    EXPECT_TRUE(sprite->isActivate());
    EXPECT_TRUE(sprite->isInvalidateMaterial());
    EXPECT_EQ(alpha->countReference(), 0);
    // The sprite held the only reference, so giving it back also releases the compiled image.
    EXPECT_FALSE(alpha->isCompile());
    EXPECT_EQ(opaque->countReference(), 1);
    EXPECT_EQ(sprite->getTextures()[0], opaque->getTexture());
    draw({sprite});
    EXPECT_EQ(groupOf(sprite), "SolidSprite");

    // A destroyed sprite gives its reference back.
    sprite->destroy();
    EXPECT_EQ(opaque->countReference(), 0);
}

TEST_F(SpriteTest, AReleasedSpriteHoldsNoTextureAndNoMaterial)
{
    ASSERT_NO_FATAL_FAILURE(loadImages());
    // Taken after the records are loaded and before anything is compiled, so the difference later
    // is what this sprite's image brought in.
    const uint32_t before = m_system.liveImages();
    Sprite* sprite = m_kernel.sprite("masked", "masked");
    ASSERT_TRUE(sprite->enable());
    draw({sprite});
    ASSERT_EQ(sprite->getTextureCount(), 2u);
    ASSERT_NE(sprite->getMaterial(), nullptr);
    ASSERT_GT(m_system.liveImages(), before);

    // The image's reference given back and both textures dropped: nothing of the image stays alive.
    sprite->release();
    EXPECT_FALSE(sprite->isCompile());
    // The sprite still knows its image after release(); only the counted reference is gone, so the
    // image can be asked for its count.
    EXPECT_EQ(sprite->getImageResource()->countReference(), 0);
    EXPECT_EQ(sprite->getTextures()[0], nullptr);
    EXPECT_EQ(sprite->getTextures()[1], nullptr);
    EXPECT_EQ(sprite->getMaterial(), nullptr);
    EXPECT_EQ(sprite->getMaterialGroup(), nullptr);
    // Back at the baseline, which needs both sides to let go: a texture pointer kept by the sprite
    // would hold an image alive even after the resource was released.
    EXPECT_EQ(m_system.liveImages(), before);
    sprite->destroy();
}

TEST_F(SpriteTest, CustomSizeReplacesBothImageSizesAndTheBoxFollowsTheVertices)
{
    ASSERT_NO_FATAL_FAILURE(loadImages());
    Sprite* sprite = m_kernel.sprite("hero", "alpha");
    sprite->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
    ASSERT_TRUE(sprite->enable());
    EXPECT_EQ(sprite->getImageSize(), gx::vec2f(100.f, 50.f));
    // The box is the position plus the image size: 10 + 100 = 110 across and 20 + 50 = 70 down.
    EXPECT_EQ(sprite->getBoundingBox(), gx::box2f(gx::vec2f(10.f, 20.f), gx::vec2f(110.f, 70.f)));

    // Moved, the box moves with the vertices.
    sprite->setLocalPosition(gx::vec3f(30.f, 20.f, 0.f));
    EXPECT_EQ(sprite->getBoundingBox(), gx::box2f(gx::vec2f(30.f, 20.f), gx::vec2f(130.f, 70.f)));

    sprite->setCustomSize(gx::vec2f(10.f, 20.f));
    // Changing the size of an active sprite must leave it active, without another enable() by the
    // caller.
    EXPECT_TRUE(sprite->isActivate());
    EXPECT_EQ(sprite->getImageSize(), gx::vec2f(10.f, 20.f));
    EXPECT_EQ(sprite->getImageMaxSize(), gx::vec2f(10.f, 20.f));
    const RenderVertex2D* v = sprite->getVertices();
    // Corner 2 is the bottom right one: 30 + 10 = 40 and 20 + 20 = 40, so the quad uses the custom
    // size and not the picture's.
    EXPECT_EQ(v[2].pos, gx::vec3f(40.f, 40.f, 0.f));
    EXPECT_EQ(sprite->getBoundingBox(), gx::box2f(gx::vec2f(30.f, 20.f), gx::vec2f(40.f, 40.f)));
    // A cut changes the box as well.
    sprite->setPercentVisibility(gx::vec4f(0.5f, 0.f, 0.f, 0.f));
    // Half of the custom width is hidden on the left, so the box starts at 30 + 10 * 0.5 = 35 and
    // keeps its right edge.
    EXPECT_EQ(sprite->getBoundingBox(), gx::box2f(gx::vec2f(35.f, 20.f), gx::vec2f(40.f, 40.f)));
}

TEST_F(SpriteTest, FailuresAreLoggedAndDrawNothing)
{
    ASSERT_NO_FATAL_FAILURE(loadImages());
    Sprite* bare = m_kernel.sprite("bare", nullptr);
    // The log is emptied after the sprite is made, so the message found below comes from enable().
    m_kernel.logger().clear();
    EXPECT_FALSE(bare->enable());
    EXPECT_FALSE(bare->isCompile());
    EXPECT_TRUE(m_kernel.logger().contains("Sprite::compileResource_ 'bare' image resource null"));

    Sprite* broken = m_kernel.sprite("broken", "missing");
    m_kernel.logger().clear();
    EXPECT_FALSE(broken->enable());
    EXPECT_FALSE(broken->isCompile());
    EXPECT_FALSE(broken->isActivate());
    EXPECT_TRUE(
        m_kernel.logger().contains("Sprite::compileResource_ 'broken' image resource missing not compile"))
        << m_kernel.logger().text();
    // Drawing sprites that failed to compile must be harmless, so both go through a normal frame
    // and leave no draw call.
    draw({bare, broken});
    EXPECT_EQ(linesOf("drawIndexedPrimitive"), 0u);

    // Without its material group the sprite says so once, and the render service refuses the quad.
    m_kernel.m_materials->removeMaterialGroup(m_kernel.str("SolidSprite"));
    Sprite* solid = m_kernel.sprite("solid", "opaque");
    // Compiling does not depend on the material, so enabling succeeds and the gap shows only when
    // the sprite is drawn.
    ASSERT_TRUE(solid->enable());
    m_kernel.logger().clear();
    // Two frames separate the two kinds of message: the sprite's own complaint appears once in
    // total, the render service's refusal once per frame, so twice.
    draw({solid});
    draw({solid});
    EXPECT_EQ(solid->getMaterial(), nullptr);
    EXPECT_EQ(m_kernel.logger().countContaining("Sprite::updateMaterial_ solid m_material is NULL"), 1u);
    EXPECT_EQ(m_kernel.logger().countContaining("RenderEngine::renderObject2D _material == NULL"), 2u);
    // The log was cleared by the second draw, so this count covers that frame alone.
    EXPECT_EQ(linesOf("drawIndexedPrimitive"), 0u);
}
} // namespace Ostrel::Tests
