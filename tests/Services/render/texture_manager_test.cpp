/*
 * Checks texture creation, memory accounting, the name cache, failed creations and edge padding
 * against a render system that records its calls and can be told to fail. Requested sizes are
 * rounded up to powers of two for the image, while the texture keeps the picture's own size beside
 * it. Memory is counted from the rounded size and given back when the last pointer goes, which
 * also clears the texture's cache entries. The expected log lines carry a texture's own bytes and
 * then the running total, so the order of creations within a test matters.
 */
#include "Services/render/RenderServiceFixture.h"

namespace Ostrel::Tests
{
namespace
{
using TextureManagerTest = RenderServiceFixture;

TEST_F(TextureManagerTest, CreatedTexturesRoundToPowersOfTwoAndKeepThePictureSize)
{
    m_system.clearCalls();
    RenderTexturePtr dynamic = m_textures->createDynamicTexture(300, 200, 4, PF_DEFAULT);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(m_system.calls().front(), "createDynamicImage 512x256 4 0 = #1");
    // 512 * 256 * 4 channels is 524288 bytes; the total after the colon is the same because this
    // is the first texture counted.
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::createDynamicTexture creating dynamic texture "
                                           "512x256 channels 4 use memory 524288:524288"));
    EXPECT_EQ(dynamic->getWidth(), 300u);
    EXPECT_EQ(dynamic->getHeight(), 200u);
    EXPECT_EQ(dynamic->getHWWidth(), 512u);
    EXPECT_EQ(dynamic->getHWHeight(), 256u);
    const Rect& rect = dynamic->getRect();
    EXPECT_EQ((std::vector<uint32_t>{rect.top, rect.bottom, rect.left, rect.right}),
              (std::vector<uint32_t>{0, 200, 0, 300}));
    const Rect& hw = dynamic->getHWRect();
    EXPECT_EQ((std::vector<uint32_t>{hw.top, hw.bottom, hw.left, hw.right}),
              (std::vector<uint32_t>{0, 256, 0, 512}));
    // This stays 1 rather than the picture's share of the image, which would be 300 / 512 = 0.586
    // across or 200 / 256 = 0.781 down.
    EXPECT_EQ(dynamic->getUV().z, 1.f);

    RenderTexturePtr plain = m_textures->createTexture(256, 100, 3, PF_DEFAULT, 256, 100);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getHWHeight(), 128u);
    EXPECT_EQ(plain->getId(), dynamic->getId() + 1);
    // 100 rows round up to 128, so the size is 256 * 128 * 3 = 98304, and the total grows to
    // 524288 + 98304 = 622592 while dynamic is still held.
    EXPECT_TRUE(m_kernel.logger().contains(
        "RenderEngine::createTexture creating texture 256x128 10 memory 98304:622592"));

    RenderTexturePtr target = m_textures->createRenderTargetTexture(100, 100, 4, PF_DEFAULT);
    ASSERT_NE(target, nullptr);
    // 128 * 128 * 4 = 65536 on top of 622592 gives 688128: render targets share the one total.
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::createRenderTargetTexture creating render target "
                                           "texture 128x128 4 memory 65536:688128"));
}

TEST_F(TextureManagerTest, MemoryAndCountReturnAfterARelease)
{
    RenderTextureDebugInfo before = m_textures->getDebugInfo();
    RenderTexturePtr texture = m_textures->createTexture(64, 64, 4, PF_DEFAULT, 64, 64);
    ASSERT_NE(texture, nullptr);
    // 64 is already a power of two, so nothing is rounded: 64 * 64 * 4 = 16384.
    EXPECT_EQ(m_textures->getDebugInfo().textureMemory, before.textureMemory + 16384);
    EXPECT_EQ(m_textures->getDebugInfo().textureCount, before.textureCount + 1);
    // The cache must not keep the texture alive: the reset below drops the only pointer held here
    // and has to destroy it at once.
    m_textures->cacheFileTexture(m_kernel.str("a.png"), texture);
    texture.reset();
    EXPECT_EQ(m_textures->getDebugInfo().textureMemory, before.textureMemory);
    EXPECT_EQ(m_textures->getDebugInfo().textureCount, before.textureCount);
    EXPECT_TRUE(
        m_kernel.logger().contains("RenderEngine::destroyTexture_ destroy texture 64x64 12 memory 16384:0"));
    EXPECT_FALSE(m_textures->hasTexture(m_kernel.str("a.png"), nullptr))
        << "a dying texture leaves the cache";
    EXPECT_EQ(m_system.liveImages(), 0u);
}

TEST_F(TextureManagerTest, TheCacheFindsByNameAndHandsOutOnlyThroughTheOutArgument)
{
    RenderTexturePtr a = m_textures->createTexture(8, 8, 4, PF_DEFAULT, 8, 8);
    RenderTexturePtr b = m_textures->createTexture(8, 8, 4, PF_DEFAULT, 8, 8);
    m_textures->cacheFileTexture(m_kernel.str("a.png"), a);
    m_textures->cacheFileTexture(m_kernel.str("b.png"), b);
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::cacheFileTexture cache texture a.png 8:8"));
    EXPECT_EQ(a->getFileName(), "a.png");
    // Counted after caching, so the comparison below sees only what the lookup itself does to the
    // count.
    int32_t references = a->getReference();
    EXPECT_TRUE(m_textures->hasTexture(m_kernel.str("a.png"), nullptr));
    EXPECT_EQ(a->getReference(), references) << "nothing handed out";
    RenderTexturePtr out;
    EXPECT_TRUE(m_textures->hasTexture(m_kernel.str("b.png"), &out));
    EXPECT_EQ(out, b);
    // out still holds b on the way in, so a miss has to be read from the return value, not from
    // out.
    EXPECT_FALSE(m_textures->hasTexture(m_kernel.str("c.png"), &out));
    EXPECT_EQ(m_textures->getTexture(m_kernel.str("a.png")), a);
    EXPECT_EQ(m_textures->getTexture(m_kernel.str("c.png")), nullptr);

    struct Visitor final : VisitorRenderTextureInterface
    {
        void visit(const RenderTexturePtr& texture) override
        {
            names.emplace_back(texture->getFileName().c_str());
        }
        std::vector<std::string> names;
    } visitor;
    m_textures->visitTexture(&visitor);
    EXPECT_EQ(visitor.names.size(), 2u);
}

TEST_F(TextureManagerTest, AClashingNameKeepsTheFirstEntryEvenWhenTheSecondTextureDies)
{
    RenderTexturePtr first = m_textures->createTexture(8, 8, 4, PF_DEFAULT, 8, 8);
    RenderTexturePtr second = m_textures->createTexture(8, 8, 4, PF_DEFAULT, 8, 8);
    m_textures->cacheFileTexture(m_kernel.str("same.png"), first);
    m_textures->cacheFileTexture(m_kernel.str("same.png"), second);
    EXPECT_EQ(m_textures->getTexture(m_kernel.str("same.png")), first);
    // second was offered under this name but owns no entry. A removal by name alone would take
    // first out of the cache here.
    second.reset();
    EXPECT_EQ(m_textures->getTexture(m_kernel.str("same.png")), first)
        << "only a texture's own entry is removed";
    first.reset();
    EXPECT_EQ(m_textures->getTexture(m_kernel.str("same.png")), nullptr);
}

TEST_F(TextureManagerTest, ATextureCachedUnderTwoNamesLeavesBothWhenItDies)
{
    RenderTexturePtr texture = m_textures->createTexture(8, 8, 4, PF_DEFAULT, 8, 8);
    m_textures->cacheFileTexture(m_kernel.str("first.png"), texture);
    // A texture can own several entries, so clearing only the latest name on release would leave
    // first.png pointing at a dead texture.
    m_textures->cacheFileTexture(m_kernel.str("second.png"), texture);
    EXPECT_EQ(m_textures->getTexture(m_kernel.str("first.png")), texture);
    EXPECT_EQ(m_textures->getTexture(m_kernel.str("second.png")), texture);
    texture.reset();
    EXPECT_FALSE(m_textures->hasTexture(m_kernel.str("first.png"), nullptr))
        << "no entry outlives its texture";
    EXPECT_FALSE(m_textures->hasTexture(m_kernel.str("second.png"), nullptr));
    // The pool hands the dead texture's slot to the next one: no old name may find it.
    RenderTexturePtr next = m_textures->createTexture(8, 8, 4, PF_DEFAULT, 8, 8);
    EXPECT_EQ(m_textures->getTexture(m_kernel.str("first.png")), nullptr);
}

TEST_F(TextureManagerTest, UnusableSizesAndFailedImagesLeaveNoTexture)
{
    RenderTextureDebugInfo before = m_textures->getDebugInfo();
    struct Case
    {
        uint32_t width, height, pictureWidth, pictureHeight;
    };
    // In turn: no width, no height, a width just above 2^31 whose next power of two, 2^32, does
    // not fit 32 bits, and a picture 16 wide in an image 8 wide.
    for (const Case& c : {Case{0, 8, 0, 8}, Case{8, 0, 8, 0}, Case{0x80000001u, 8, 8, 8}, Case{8, 8, 16, 8}})
    {
        EXPECT_EQ(
            m_textures->createTexture(c.width, c.height, 4, PF_DEFAULT, c.pictureWidth, c.pictureHeight),
            nullptr);
    }
    EXPECT_EQ(m_textures->createDynamicTexture(0, 8, 4, PF_DEFAULT), nullptr);
    EXPECT_EQ(m_textures->createRenderTargetTexture(8, 0xFFFFFFFFu, 4, PF_DEFAULT), nullptr);
    EXPECT_EQ(m_system.liveImages(), 0u) << "nothing was asked of the render system";

    // Enough failures for the three creations below, one of each kind; 100x50 rounds to 128x64 in
    // all their messages.
    m_system.failCreateImage = 3;
    EXPECT_EQ(m_textures->createTexture(100, 50, 4, PF_DEFAULT, 100, 50), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::createTexture_ couldn't create image 128x64"));
    EXPECT_EQ(m_textures->createDynamicTexture(100, 50, 4, PF_DEFAULT), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains(
        "RenderEngine::createDynamicTexture couldn't create image 128x64 channels 4"));
    EXPECT_EQ(m_textures->createRenderTargetTexture(100, 50, 4, PF_DEFAULT), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("Error: (RenderEngine::createRenderTargetImage) RenderSystem "
                                           "couldn't create RenderTargetTexture 128x64 4"));
    EXPECT_EQ(m_textures->getDebugInfo().textureMemory, before.textureMemory);
    EXPECT_EQ(m_textures->getDebugInfo().textureCount, before.textureCount);
}

TEST_F(TextureManagerTest, EdgePaddingRepeatsOneColumnAndOneRow)
{
    RenderTexturePtr texture = m_textures->createTexture(6, 3, 4, PF_DEFAULT, 6, 3);
    ASSERT_NE(texture, nullptr);
    int pitch = 0;
    // Locks the whole 8x4 image rather than the 6x3 picture, since the padding is written outside
    // the picture.
    auto* bits = static_cast<uint8_t*>(texture->lock(&pitch, Rect(0, 0, 8, 4), false));
    ASSERT_NE(bits, nullptr);
    for (uint32_t y = 0; y != 3; ++y)
    {
        for (uint32_t x = 0; x != 6 * 4; ++x)
        {
            // Neighbouring pixels differ: in row 0, column 4 holds 16 to 19 and column 5 holds 20
            // to 23, so a copy from the wrong column shows.
            bits[y * pitch + x] = static_cast<uint8_t>(y * 16 + x);
        }
    }
    m_kernel.logger().clear();
    m_textures->imageQuality(texture, bits, pitch);
    texture->unlock();
    EXPECT_TRUE(m_kernel.logger().contains("imageQuality_ width 6 - 8"));
    EXPECT_TRUE(m_kernel.logger().contains("imageQuality_ height 3 - 4"));
    auto* image = static_cast<RecordingImage*>(texture->getImage().get());
    const std::vector<uint8_t>& bytes = image->bytes();
    for (uint32_t y = 0; y != 3; ++y)
    {
        for (uint32_t c = 0; c != 4; ++c)
        {
            EXPECT_EQ(bytes[y * pitch + 6 * 4 + c], bytes[y * pitch + 5 * 4 + c])
                << "column 6 repeats column 5";
            EXPECT_EQ(bytes[y * pitch + 7 * 4 + c], RecordingImage::Marker) << "column 7 is left alone";
        }
    }
    // Goes over the full pitch, so the copied row includes the padded column 6 and the marker in
    // column 7.
    for (int x = 0; x != pitch; ++x)
    {
        EXPECT_EQ(bytes[3 * pitch + x], bytes[2 * pitch + x]) << "row 3 repeats row 2";
    }

    // The picture fills the 8x4 image on both sides, so there is nothing to pad and nothing is
    // logged.
    RenderTexturePtr full = m_textures->createTexture(8, 4, 4, PF_DEFAULT, 8, 4);
    bits = static_cast<uint8_t*>(full->lock(&pitch, Rect(0, 0, 8, 4), false));
    m_kernel.logger().clear();
    m_textures->imageQuality(full, bits, pitch);
    full->unlock();
    EXPECT_FALSE(m_kernel.logger().contains("imageQuality_"));
}
} // namespace
} // namespace Ostrel::Tests
