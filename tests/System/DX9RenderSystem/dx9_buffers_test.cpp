/*
 * Drives the render system's buffers, images, stage settings and matrix makers through their calls
 * and checks what comes back: return values, logged messages, pixels of a 128 by 128 frame and
 * growth of the process's memory. A buffer that is drawn goes through create, lock, write, unlock,
 * bind and draw; the frame is then read back and the handles are released. The captured log
 * gathers lines until it is cleared, so it is cleared wherever an earlier line could satisfy a
 * later check. Sampled pixels are chosen so that a wrong primitive, index range or coordinate
 * would change them.
 */
#include "Support/ResidentBytes.h"
#include "System/DX9RenderSystem/RenderTestSupport.h"

namespace Ostrel::Tests
{
namespace
{
using BufferTest = RenderSystemFixture;

// Vertex and index handles come from two separate counts that start at 1 and only go up: after
// vertex handles 1 and 2, releasing 1 still makes the next one 3. A stale handle therefore cannot
// reach a newer buffer.
TEST_F(BufferTest, HandlesStartAtOneAndAreNeverReused)
{
    uint32_t first = m_render->createVertexBuffer(4, 32, true);
    uint32_t second = m_render->createVertexBuffer(4, 32, false);
    uint32_t index = m_render->createIndexBuffer(6, true);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(index, 1u) << "index buffers count on their own";
    m_render->releaseVertexBuffer(first);
    uint32_t third = m_render->createVertexBuffer(4, 32, true);
    EXPECT_EQ(third, 3u);
    m_render->releaseIndexBuffer(index);
    EXPECT_EQ(m_render->createIndexBuffer(6, false), 2u);

    // Handle 1 has been released by now, while 77 and 9 were never given out; both kinds must be
    // refused alike, with a message that names the handle. Clearing the log first leaves these
    // calls as the only source of the messages.
    m_kernel.logger().clear();
    m_render->releaseVertexBuffer(first);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::releaseVertexBuffer not found vb handle 1"));
    EXPECT_EQ(m_render->lockVertexBuffer(first, 0, 4, 0), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::lockVertexBuffer not found 1"));
    EXPECT_FALSE(m_render->unlockVertexBuffer(77));
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::unlockVertexBuffer not found 77"));
    m_render->setVertexBuffer(77);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::setVertexBuffer not found 77"));
    m_render->setIndexBuffer(9);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::setIndexBuffer not found 9"));
    EXPECT_EQ(m_render->lockIndexBuffer(9, 0, 2, 0), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::lockIndexBuffer not found 9"));
    m_render->releaseIndexBuffer(9);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::releaseIndexBuffer not found ib handle 9"));

    // Handle 0 means none and changes nothing.
    m_kernel.logger().clear();
    m_render->setVertexBuffer(0);
    m_render->setIndexBuffer(0);
    EXPECT_TRUE(m_kernel.logger().lines().empty());
    m_render->releaseVertexBuffer(second);
    m_render->releaseVertexBuffer(third);
    // This is the index buffer created inside the expectation above. Its handle was not stored, so
    // it is released by the number it was expected to have.
    m_render->releaseIndexBuffer(2);
}

// A lock fits when its offset plus its size is no more than the buffer's length in bytes. The
// refusal names the handle, the end of the requested window and that length.
TEST_F(BufferTest, LockWindowsAreCheckedAgainstTheBuffer)
{
    uint32_t vertices = m_render->createVertexBuffer(1, 32, true);
    ASSERT_NE(vertices, 0u);
    // The buffer holds one vertex of 32 bytes, so 24 + 8 = 32 ends exactly at its end and still
    // has to be accepted.
    void* data = m_render->lockVertexBuffer(vertices, 24, 8, 0);
    EXPECT_NE(data, nullptr);
    EXPECT_TRUE(m_render->unlockVertexBuffer(vertices));

    m_kernel.logger().clear();
    // 28 + 8 = 36 runs four bytes past the end. The next request, 0xFFFFFFF0 + 0x20, would come
    // out as 0x10 in 32 bits and look as if it fitted.
    EXPECT_EQ(m_render->lockVertexBuffer(vertices, 28, 8, 0), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::lockVertexBuffer 1 lock 36 size 32"));
    // An offset that would wrap a 32-bit sum is still refused.
    EXPECT_EQ(m_render->lockVertexBuffer(vertices, 0xFFFFFFF0u, 0x20, 0), nullptr);

    // Indices are 16 bits wide, so three of them take 6 bytes: a lock of all 6 passes, while 4 + 4
    // = 8 does not.
    uint32_t indices = m_render->createIndexBuffer(3, true);
    ASSERT_NE(indices, 0u);
    EXPECT_NE(m_render->lockIndexBuffer(indices, 0, 6, D3DLOCK_DISCARD), nullptr);
    EXPECT_TRUE(m_render->unlockIndexBuffer(indices));
    m_kernel.logger().clear();
    EXPECT_EQ(m_render->lockIndexBuffer(indices, 4, 4, 0), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::lockIndexBuffer 1 lock 8 size 6"));
    // Unlocking what is not locked is the layer's failure, logged with its result.
    m_kernel.logger().clear();
    // The last successful lock was already undone and the refused one locked nothing, so there is
    // nothing to unlock. The number -2005530516 is 0x8876086C read as a signed value, Direct3D's
    // D3DERR_INVALIDCALL.
    EXPECT_FALSE(m_render->unlockIndexBuffer(indices));
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::unlockIndexBuffer 1 error -2005530516"));

    // Buffer lengths are counted in 64 bits: a count whose byte length passes 32 bits makes no buffer.
    m_kernel.logger().clear();
    // 0x08000001 vertices of 32 bytes are 0x100000020 bytes; kept in 32 bits that would be 0x20,
    // and a tiny buffer would answer a huge request. In the same way 0x80000001 indices of 2 bytes
    // would shrink to 2 bytes. A failed creation answers handle 0.
    EXPECT_EQ(m_render->createVertexBuffer(0x08000001u, 32, true), 0u);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::createVertexBuffer created failed -2005530516"));
    EXPECT_EQ(m_render->createIndexBuffer(0x80000001u, true), 0u);
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem::createIndexBuffer created failed -2005530516"));
    m_render->releaseVertexBuffer(vertices);
    m_render->releaseIndexBuffer(indices);
}

// The render service makes its buffers with the window and fills them in the first frame that draws: until
// a buffer is first unlocked or drawn from it costs neither a zeroed copy of its bytes nor OpenGL's storage.
// From then on OpenGL holds everything written into it, by the first lock and by the later ones.
TEST_F(BufferTest, ABufferCostsNoMemoryUntilItIsFirstUsedAndThenHoldsEveryLock)
{
    standardStates();
    m_render->setTexture(0, nullptr);
    // The stage takes its second argument, the vertex colour, so the pixels show exactly the
    // colour written into the vertices and no texture has a part in it.
    m_render->setTextureStageColorOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);
    // A frame drawn and read first: what the driver makes for its first draw is not counted below.
    ASSERT_TRUE(m_render->beginScene());
    drawQuad(0, 0, 128, 128, 0xFF0000FF);
    m_render->endScene();
    // The pixels themselves are not wanted. Reading them back makes sure the draw has been carried
    // out before memory is measured.
    readFrame();
    // 2^19 vertices of 32 bytes are 16 MiB, enough to stand out from small changes elsewhere in
    // the process. Both limits below come from this size: growth stays under 4 MiB before the
    // first use, and under 24 MiB after the draw, which leaves room for one full copy but not for
    // two.
    constexpr uint32_t VertexCount = 1u << 19;
    constexpr size_t Bytes = size_t{VertexCount} * sizeof(Vertex);
    const size_t before = residentBytes();
    ASSERT_NE(before, 0u);
    // Resident memory can also shrink, and the sizes are unsigned, so a drop counts as 0 instead
    // of wrapping to an enormous growth.
    auto grown = [before] { return residentBytes() > before ? residentBytes() - before : 0; };
    const uint32_t vertices = m_render->createVertexBuffer(VertexCount, sizeof(Vertex), false);
    const uint32_t indices = m_render->createIndexBuffer(12, false);
    ASSERT_NE(vertices, 0u);
    ASSERT_NE(indices, 0u);
    EXPECT_LT(grown(), Bytes / 4) << "16 MiB of vertices made, none used yet";

    // Two quads, each written by a lock of its own without discarding: the left one before the buffer's
    // first unlock, the right one after it.
    auto writeQuad = [&](uint32_t first, float x0, float x1, uint32_t colour)
    {
        // Offset and size are in bytes: the second quad starts at vertex 4, which is 4 * 32 = 128
        // bytes in. No discard flag is passed, because the quad written by the earlier lock has to
        // survive this one.
        void* data = m_render->lockVertexBuffer(vertices, first * sizeof(Vertex), 4 * sizeof(Vertex), 0);
        ASSERT_NE(data, nullptr);
        quad(static_cast<Vertex*>(data), x0, 0, x1, 128, colour);
        ASSERT_TRUE(m_render->unlockVertexBuffer(vertices));
    };
    writeQuad(0, 0, 64, 0xFFFF0000);
    writeQuad(4, 64, 128, 0xFF00FF00);
    auto* order = static_cast<uint16_t*>(m_render->lockIndexBuffer(indices, 0, 12 * 2, 0));
    ASSERT_NE(order, nullptr);
    // Each quad is two triangles sharing the edge between its corners 0 and 2. The second six
    // indices are the first six plus 4, the number of vertices in a quad.
    const uint16_t two[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    std::memcpy(order, two, sizeof(two));
    ASSERT_TRUE(m_render->unlockIndexBuffer(indices));

    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF000000);
    m_render->setVertexBuffer(vertices);
    m_render->setIndexBuffer(indices);
    // The last two arguments are the first index and the number of indices. One call draws all 12,
    // so both quads come from the buffer as it stands after the two locks.
    m_render->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 8, 0, 12);
    m_render->endScene();
    auto frame = readFrame();
    EXPECT_TRUE(near(at(frame, 32, 64), 0xFFFF0000, 0)) << "written before the first unlock";
    EXPECT_TRUE(near(at(frame, 96, 64), 0xFF00FF00, 0)) << "written after it";
    // OpenGL's copy now, with room for the allocator's bookkeeping; the layer's own bytes stay untouched
    // where nothing was written.
    EXPECT_LT(grown(), Bytes + Bytes / 2);
    m_render->releaseVertexBuffer(vertices);
    m_render->releaseIndexBuffer(indices);
}

// A draw is given a number of indices, not of primitives: four indices make two triangles of a
// strip, three make one of a list. The vertex buffer is rewritten between two draws of the same
// scene, so the test also shows that a draw keeps the vertices it was issued with.
TEST_F(BufferTest, PrimitiveTypesDrawFromIndexCounts)
{
    standardStates();
    ensureBuffers();
    m_render->setTexture(0, nullptr);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);

    // A strip of four indices (0, 1, 3, 2 of a quad) draws two triangles: the whole quad.
    std::vector<Vertex> vertices(4);
    quad(vertices.data(), 0, 0, 64, 64, 0xFFFF0000);
    void* data = m_render->lockVertexBuffer(m_vertexBuffer, 0, 4 * sizeof(Vertex), D3DLOCK_DISCARD);
    ASSERT_NE(data, nullptr);
    std::memcpy(data, vertices.data(), 4 * sizeof(Vertex));
    m_render->unlockVertexBuffer(m_vertexBuffer);
    uint32_t strip = m_render->createIndexBuffer(4, false);
    auto* indices = static_cast<uint16_t*>(m_render->lockIndexBuffer(strip, 0, 8, 0));
    ASSERT_NE(indices, nullptr);
    // The strip's triangles are 0-1-3 and 1-3-2, which meet along the edge from corner 1 to corner
    // 3 and fill the quad. The plain order 0, 1, 2, 3 would give 0-1-2 and 1-2-3, which overlap
    // and leave the left side empty.
    const uint16_t order[4] = {0, 1, 3, 2};
    std::memcpy(indices, order, sizeof(order));
    m_render->unlockIndexBuffer(strip);

    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF000000);
    m_render->setVertexBuffer(m_vertexBuffer);
    m_render->setIndexBuffer(strip);
    m_render->drawIndexedPrimitive(PT_TRIANGLESTRIP, 0, 0, 4, 0, 4);
    // A triangle list of three indices draws one triangle: the upper right half of the second quad.
    quad(vertices.data(), 64, 64, 128, 128, 0xFF00FF00);
    // The scene is still open here. The strip must stay red at its old place although its buffer
    // now holds the green quad.
    data = m_render->lockVertexBuffer(m_vertexBuffer, 0, 4 * sizeof(Vertex), D3DLOCK_DISCARD);
    std::memcpy(data, vertices.data(), 4 * sizeof(Vertex));
    m_render->unlockVertexBuffer(m_vertexBuffer);
    m_render->setIndexBuffer(m_indexBuffer);
    // These indices come from the fixture's index buffer, which this test does not fill. Its first
    // three have to name corners 0, 1 and 2 for the pixel checks below to hold.
    m_render->drawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 3);
    m_kernel.logger().clear();
    // A primitive type that cannot be drawn is reported with the invalid-call code, written in
    // hexadecimal here. The log is cleared after the good draws, so the message can only come from
    // this one.
    m_render->drawIndexedPrimitive(static_cast<EPrimitiveType>(9), 0, 0, 4, 0, 3);
    EXPECT_TRUE(
        m_kernel.logger().contains("Error: DX9RenderSystem failed to DrawIndexedPrimitive (hr:0x8876086c)"));
    m_render->endScene();

    auto frame = readFrame();
    // (10, 10) and (54, 54) lie on opposite sides of the strip's shared edge, one in each
    // triangle. In the green quad, (120, 70) is in the half that is drawn and (70, 120) in the
    // half that must stay black.
    EXPECT_TRUE(near(at(frame, 10, 10), 0xFFFF0000, 0));
    EXPECT_TRUE(near(at(frame, 54, 54), 0xFFFF0000, 0));
    EXPECT_TRUE(near(at(frame, 120, 70), 0xFF00FF00, 0));
    EXPECT_TRUE(near(at(frame, 70, 120), 0xFF000000, 0));
    m_render->releaseIndexBuffer(strip);
}

// One vertex buffer and one index buffer hold four shapes one after another, and each draw picks
// its own by first index and count: 0 to 3 for the fan, 4 to 7 for the line list, 8 to 10 for the
// line strip, 11 to 13 for the points. A wrong count would run into the next shape or leave part
// of one undrawn.
TEST_F(BufferTest, PointsLinesAndFansDrawFromIndexCounts)
{
    standardStates();
    ensureBuffers();
    m_render->setTexture(0, nullptr);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG2, TARG_TEXTURE, TARG_DIFFUSE);

    // Vertices on pixel centres: a square for the fan, two lines, a strip of two segments, three points.
    const float positions[14][2] = {{8, 8},    {40, 8},   {40, 40},  {8, 40},  {60, 10},
                                    {100, 10}, {60, 20},  {100, 20}, {60, 40}, {100, 40},
                                    {100, 80}, {20, 100}, {30, 100}, {40, 100}};
    std::vector<Vertex> vertices;
    for (const auto& p : positions)
    {
        vertices.push_back(Vertex{p[0], p[1], 0.f, 0xFFFFFF00, 0.f, 0.f, 0.f, 0.f});
    }
    void* data = m_render->lockVertexBuffer(m_vertexBuffer, 0, 14 * sizeof(Vertex), D3DLOCK_DISCARD);
    ASSERT_NE(data, nullptr);
    std::memcpy(data, vertices.data(), 14 * sizeof(Vertex));
    ASSERT_TRUE(m_render->unlockVertexBuffer(m_vertexBuffer));
    uint32_t sequence = m_render->createIndexBuffer(14, false);
    auto* indices = static_cast<uint16_t*>(m_render->lockIndexBuffer(sequence, 0, 28, 0));
    ASSERT_NE(indices, nullptr);
    // Index i names vertex i, so the first index given to a draw is also a row of the table of
    // positions.
    for (uint16_t i = 0; i != 14; ++i)
    {
        indices[i] = i;
    }
    ASSERT_TRUE(m_render->unlockIndexBuffer(sequence));

    ASSERT_TRUE(m_render->beginScene());
    m_render->clear(0xFF000000);
    m_render->setVertexBuffer(m_vertexBuffer);
    m_render->setIndexBuffer(sequence);
    m_kernel.logger().clear();
    // Four indices: two triangles of a fan, two lines of a list; three: two segments of a strip, three
    // points.
    m_render->drawIndexedPrimitive(PT_TRIANGLEFAN, 0, 0, 14, 0, 4);
    m_render->drawIndexedPrimitive(PT_LINELIST, 0, 0, 14, 4, 4);
    m_render->drawIndexedPrimitive(PT_LINESTRIP, 0, 0, 14, 8, 3);
    m_render->drawIndexedPrimitive(PT_POINTLIST, 0, 0, 14, 11, 3);
    // A failed draw would leave this name in the log. The whole log is printed with the failure,
    // to show which result came back.
    EXPECT_FALSE(m_kernel.logger().contains("DrawIndexedPrimitive")) << m_kernel.logger().text();
    m_render->endScene();

    auto frame = readFrame();
    const uint32_t drawn = 0xFFFFFF00;
    // (36, 12) lies in the fan's triangle 0-1-2 and (12, 36) in 0-2-3, so a fan that is one
    // triangle short misses the second pixel.
    const uint32_t lit[][2] = {{36, 12},  {12, 36},              // both triangles of the fan
                               {80, 10},  {80, 20},              // both lines
                               {80, 40},  {100, 60},             // both segments of the strip
                               {20, 100}, {30, 100}, {40, 100}}; // every point
    for (const auto& p : lit)
    {
        EXPECT_TRUE(near(at(frame, p[0], p[1]), drawn, 0)) << p[0] << "," << p[1];
    }
    // Between the lines, between the points, inside the bend of the strip, outside the fan.
    const uint32_t dark[][2] = {{80, 15}, {25, 100}, {80, 60}, {50, 24}};
    // (80, 15) is half-way between vertices 5 and 6 and would be lit if the line list were drawn
    // as a strip. (25, 100) would be lit if the points were joined, and (80, 60) if the strip were
    // closed back to its first vertex.
    for (const auto& p : dark)
    {
        EXPECT_TRUE(near(at(frame, p[0], p[1]), 0xFF000000, 0)) << p[0] << "," << p[1];
    }
    m_render->releaseIndexBuffer(sequence);
}

// Valid stages run from 0 to 7. Seven setters each get a higher number and must log one refusal
// apiece, which makes 7 lines; stage 7 is then accepted and the count stays where it was.
TEST_F(BufferTest, StageIndicesBeyondTheEightStagesAreRefused)
{
    m_kernel.logger().clear();
    m_render->setTexture(8, nullptr);
    m_render->setTextureStageColorOp(9, TOP_MODULATE, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setTextureStageAlphaOp(8, TOP_MODULATE, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setTextureAddressing(12, TAM_WRAP, TAM_WRAP);
    m_render->setTextureStageFilter(8, TFT_MAGNIFICATION, TF_LINEAR);
    m_render->setTextureStageTexCoordIndex(100, 0);
    // The matrix is a usable one, so the stage number is the only thing wrong with the call that
    // takes it.
    gx::mat4f m = gx::mat4f::identity();
    m_render->setTextureMatrix(8, &m);
    EXPECT_EQ(m_kernel.logger().countContaining("invalid stage"), 7u);
    m_render->setTexture(7, nullptr);
    EXPECT_EQ(m_kernel.logger().countContaining("invalid stage"), 7u);
}

// With PF_UNKNOWN the channel count decides the format: 4 gives PF_A8R8G8B8, 3 gives PF_R8G8B8 and
// 1 gives PF_A8. This holds on a device that offers all three.
TEST_F(BufferTest, ImagesChooseTheirFormatFromTheChannels)
{
    RenderImagePtr four = m_render->createImage(16, 8, 4, PF_UNKNOWN);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->getHWPixelFormat(), PF_A8R8G8B8);
    EXPECT_EQ(four->getHWWidth(), 16u);
    EXPECT_EQ(four->getHWHeight(), 8u);
    EXPECT_EQ(four->getHWChannels(), 4u);
    RenderImagePtr three = m_render->createDynamicImage(8, 8, 3, PF_UNKNOWN);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->getHWPixelFormat(), PF_R8G8B8);
    RenderImagePtr one = m_render->createImage(8, 8, 1, PF_UNKNOWN);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getHWPixelFormat(), PF_A8);
    // After the size come the Direct3D format number and the channel count: 21 is D3DFMT_A8R8G8B8
    // and 20 is D3DFMT_R8G8B8.
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem.createImage: texture created 16x8 21:4"));
    EXPECT_TRUE(m_kernel.logger().contains("DX9RenderSystem.createDynamicImage: texture created 8x8 20:3"));

    m_kernel.logger().clear();
    // Two channels select no format, so the message shows format 0, D3DFMT_UNKNOWN, and no image
    // is made. Both failures here carry the invalid-call code, once as a signed number and once in
    // hexadecimal.
    EXPECT_EQ(m_render->createImage(8, 8, 2, PF_UNKNOWN), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains(
        "DX9RenderSystem.createImage: can't create texture 8x8 0 (hr:-2005530516)"));
    EXPECT_EQ(m_render->createRenderTargetImage(8, 8, 4, PF_DXT1), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains(
        "DX9RenderSystem.createRenderTargetImage: can't  create render texture 8x8 17 (hr:0x8876086c)"));

    // A lock outside the image answers null.
    int pitch = 0;
    EXPECT_EQ(four->lock(&pitch, Rect(0, 0, 17, 8), false), nullptr);
    // The pitch is that of the whole image, 16 pixels * 4 bytes = 64, although the locked part is
    // only 4 pixels wide. Whoever writes through the pointer must step from row to row by the
    // pitch, not by the width of the rectangle.
    EXPECT_NE(four->lock(&pitch, Rect(4, 2, 8, 4), false), nullptr);
    EXPECT_EQ(pitch, 64);
    four->unlock();
}

// Runs through the values 0 to 39, not only the named formats, so that a value without a table row
// is seen to map to D3DFMT_UNKNOWN and to be reported as unsupported.
TEST_F(BufferTest, ThePixelFormatTableAndItsSupport)
{
    struct Row
    {
        PixelFormat format;
        D3DFORMAT d3d;
    };
    const Row named[] = {{PF_L8, D3DFMT_L8},
                         {PF_A8, D3DFMT_A8},
                         {PF_A4L4, D3DFMT_A4L4},
                         {PF_A8L8, D3DFMT_A8L8},
                         {PF_R5G6B5, D3DFMT_R5G6B5},
                         {PF_A4R4G4B4, D3DFMT_A4R4G4B4},
                         {PF_A1R5G5B5, D3DFMT_A1R5G5B5},
                         {PF_R8G8B8, D3DFMT_R8G8B8},
                         {PF_A8R8G8B8, D3DFMT_A8R8G8B8},
                         {PF_DXT1, D3DFMT_DXT1},
                         {PF_DXT2, D3DFMT_DXT2},
                         {PF_DXT3, D3DFMT_DXT3},
                         {PF_DXT4, D3DFMT_DXT4},
                         {PF_DXT5, D3DFMT_DXT5},
                         {PF_X8R8G8B8, D3DFMT_X8R8G8B8},
                         {PF_R3G3B2, D3DFMT_R3G3B2},
                         {PF_G16R16, D3DFMT_G16R16}};
    EXPECT_EQ(static_cast<int>(D3DFMT_L8), 50);
    EXPECT_EQ(static_cast<int>(D3DFMT_A8R8G8B8), 21);
    EXPECT_EQ(static_cast<int>(D3DFMT_G16R16), 34);
    int mapped = 0;
    for (uint32_t value = 0; value != 40; ++value)
    {
        D3DFORMAT d3d = DX9RenderSystem::toD3DFormat(static_cast<PixelFormat>(value));
        const Row* row = nullptr;
        // The row stays null for a value the table does not name, and the checks below take that
        // as the sign that nothing may be mapped.
        for (const Row& r : named)
        {
            row = r.format == value ? &r : row;
        }
        EXPECT_EQ(d3d, row != nullptr ? row->d3d : D3DFMT_UNKNOWN) << value;
        // Every format of the table is held by the device here.
        EXPECT_EQ(m_render->supportTextureFormat(static_cast<PixelFormat>(value)), row != nullptr) << value;
        mapped += row != nullptr ? 1 : 0;
    }
    // Without this count, a table entry whose value lay outside the sweep would go unchecked and
    // nobody would notice.
    EXPECT_EQ(mapped, 17);

    // Each of them makes a texture that locks with its real pitch.
    struct PitchRow
    {
        PixelFormat format;
        int pitch;
    };
    // An uncompressed pitch is 8 pixels times the bytes of one pixel, for example 8 * 3 = 24 for
    // PF_R8G8B8. PF_DXT5 is stored in 4 by 4 blocks of 16 bytes, so a row of 8 pixels is two
    // blocks, 32 bytes.
    for (PitchRow r :
         {PitchRow{PF_L8, 8}, PitchRow{PF_A8L8, 16}, PitchRow{PF_R5G6B5, 16}, PitchRow{PF_R8G8B8, 24},
          PitchRow{PF_X8R8G8B8, 32}, PitchRow{PF_DXT5, 32}, PitchRow{PF_G16R16, 32}, PitchRow{PF_A4L4, 8}})
    {
        // Four channels are asked for each time, yet the pitches follow the format: a format that
        // is named outranks the channel count.
        RenderImagePtr image = m_render->createImage(8, 8, 4, r.format);
        ASSERT_NE(image, nullptr) << r.format;
        int pitch = 0;
        EXPECT_NE(image->lock(&pitch, Rect(0, 0, 8, 8), false), nullptr);
        EXPECT_EQ(pitch, r.pitch) << r.format;
        image->unlock();
    }
}

// The matrices multiply row vectors, so the translation sits in the last row, and depth runs from
// 0 to 1 with z growing away from the viewer, as in Direct3D's left-handed functions.
TEST_F(BufferTest, MatrixMakersFollowTheDirect3DConventions)
{
    gx::mat4f m;
    m_render->makeProjectionOrthogonal(m, Viewport(0.f, 0.f, 800.f, 600.f), -1.f, 1.f);
    // Depth is scaled by 1 / (1 - -1) = 0.5 and moved by 0.5, so -1 lands on 0 and 1 on 1. The y
    // scale is negative because y grows downwards on the screen and upwards in clip space.
    const float ortho[16] = {2.f / 800, 0, 0, 0, 0, 2.f / -600, 0, 0, 0, 0, 0.5f, 0, -1.f, 1.f, 0.5f, 1.f};
    for (int i = 0; i != 16; ++i)
    {
        EXPECT_NEAR(m.m[i], ortho[i], 1e-6f) << i;
    }
    // The viewport's begin is the top: (0, 0) lands at (-1, 1), (800, 600) at (1, -1).
    auto transform = [&](float x, float y)
    { return gx::vec2f(x * m(0, 0) + y * m(1, 0) + m(3, 0), x * m(0, 1) + y * m(1, 1) + m(3, 1)); };
    EXPECT_NEAR(transform(0, 0).x, -1.f, 1e-6f);
    EXPECT_NEAR(transform(0, 0).y, 1.f, 1e-6f);
    EXPECT_NEAR(transform(800, 600).y, -1.f, 1e-6f);

    // The viewport gives left -1, top 1, right 1 and bottom -1. With near 1 and far 10, z = 1
    // gives 10/9 - 10/9 = 0, and z = 10 gives 90/9 = 10, which the division by w = 10 turns into
    // 1.
    m_render->makeProjectionFrustum(m, Viewport(-1.f, 1.f, 1.f, -1.f), 1.f, 10.f);
    EXPECT_FLOAT_EQ(m(0, 0), 1.f);
    EXPECT_FLOAT_EQ(m(1, 1), 1.f);
    EXPECT_FLOAT_EQ(m(2, 2), 10.f / 9.f);
    EXPECT_FLOAT_EQ(m(2, 3), 1.f);
    EXPECT_FLOAT_EQ(m(3, 2), -10.f / 9.f);
    EXPECT_FLOAT_EQ(m(3, 3), 0.f);

    // The angle is the vertical one, a right angle, so the y scale is 1 / tan(45 degrees) = 1, and
    // the aspect ratio of 2 halves the x scale to 0.5.
    m_render->makeProjectionPerspective(m, 1.5707963f, 2.f, 1.f, 101.f);
    EXPECT_NEAR(m(0, 0), 0.5f, 1e-5f);
    EXPECT_NEAR(m(1, 1), 1.f, 1e-5f);
    EXPECT_FLOAT_EQ(m(2, 2), 101.f / 100.f);
    EXPECT_FLOAT_EQ(m(3, 2), -101.f / 100.f);
    EXPECT_FLOAT_EQ(m(2, 3), 1.f);

    // The viewport has no influence on this matrix: even one that does not start at the origin
    // gives the identity.
    m_render->makeViewMatrixFromViewport(m, Viewport(5.f, 6.f, 70.f, 80.f));
    EXPECT_EQ(m, gx::mat4f::identity());

    // The eye stands at z = -5 looking along +z with y up, so the axes stay as they are and only a
    // shift of +5 remains, which brings the eye to the origin.
    m_render->makeViewMatrixLookAt(m, gx::vec3f(0, 0, -5), gx::vec3f(0, 0, 0), gx::vec3f(0, 1, 0));
    EXPECT_FLOAT_EQ(m(0, 0), 1.f);
    EXPECT_FLOAT_EQ(m(1, 1), 1.f);
    EXPECT_FLOAT_EQ(m(2, 2), 1.f);
    EXPECT_FLOAT_EQ(m(3, 2), 5.f);
    EXPECT_FLOAT_EQ(m(3, 3), 1.f);
}

TEST_F(BufferTest, ATextureMatrixMovesTheTextureCoordinates)
{
    standardStates();
    RenderImagePtr texture = makeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
    ASSERT_TRUE(m_render->beginScene());
    m_render->setTexture(0, texture);
    m_render->setTextureStageColorOp(0, TOP_SELECTARG1, TARG_TEXTURE, TARG_DIFFUSE);
    m_render->setTextureAddressing(0, TAM_WRAP, TAM_WRAP);
    // Two-dimensional coordinates take their translation from the third row.
    gx::mat4f shift = gx::mat4f::identity();
    // At x = 32 the coordinate 0.25 becomes 0.75, the blue texel; at x = 96, 0.75 becomes 1.25 and
    // wraps to 0.25, the red one. Clamping would show blue there too, which is why the stage is
    // set to wrap.
    shift(2, 0) = 0.5f;
    m_render->setTextureMatrix(0, &shift);
    drawQuad(0, 0, 128, 64, 0xFFFFFFFF);
    // A null matrix has to take the shift away again: the lower quad shows the texels in their own
    // order, red and then blue.
    m_render->setTextureMatrix(0, nullptr);
    drawQuad(0, 64, 128, 128, 0xFFFFFFFF);
    m_render->endScene();
    auto frame = readFrame();
    EXPECT_TRUE(near(at(frame, 32, 32), 0xFF0000FF, 0));
    EXPECT_TRUE(near(at(frame, 96, 32), 0xFFFF0000, 0));
    EXPECT_TRUE(near(at(frame, 32, 96), 0xFFFF0000, 0));
    EXPECT_TRUE(near(at(frame, 96, 96), 0xFF0000FF, 0));
}
} // namespace
} // namespace Ostrel::Tests
