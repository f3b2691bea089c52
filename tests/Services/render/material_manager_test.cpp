/*
 * Checks the material service by itself, on a plain test kernel where the tests register no render
 * system. After SetUp the service already holds nine named groups of eight materials, and kGroups
 * lists the state codes each group should carry. The tests compare the groups with that table,
 * then try a duplicate creation, a removal and look-ups after finalize, reading the outcome both
 * from the returned values and from the kernel's log.
 */
#include "Services/render/RenderServiceFixture.h"

namespace Ostrel::Tests
{
namespace
{
class MaterialManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(createRenderMaterialManager(&m_materials));
        m_materials->setServiceProvider(m_kernel.provider());
        ASSERT_TRUE(m_materials->initialize());
    }
    // finalize comes before destruction. The last test has already called it, so it runs twice
    // there.
    void TearDown() override
    {
        m_materials->finalize();
        destroyRenderMaterialManager(m_materials);
    }

    TestKernel m_kernel;
    RenderMaterialServiceInterface* m_materials = nullptr;
};

// One group's template in codes: stage 0 colour op, arg1, arg2, alpha op, arg1, arg2; stage 1 colour op,
// arg1, arg2, alpha op, arg1, arg2, coordinate index; blend source, destination; alpha test, alpha blend.
struct GroupCodes
{
    const char* name;
    uint32_t stage0[6];
    uint32_t stage1[7];
    uint32_t blend[2];
    bool alphaTest;
    bool alphaBlend;
};

// Only ParticleIntensive differs in the blend pair. The BlendSprite and ParticleBlend rows are
// equal, which the engine's merging test uses to get two records with the same states.
const GroupCodes kGroups[] = {
    {"BlendSprite", {3, 3, 1, 3, 3, 1}, {0, 3, 1, 0, 3, 1, 0}, {7, 9}, true, true},
    {"SolidSprite", {3, 3, 1, 3, 3, 1}, {0, 3, 1, 0, 3, 1, 0}, {7, 9}, false, false},
    {"Accumulator", {1, 3, 1, 3, 3, 1}, {0, 3, 1, 0, 3, 1, 0}, {7, 9}, true, true},
    {"ExternalAlpha", {3, 3, 1, 1, 1, 1}, {1, 0, 1, 3, 3, 0, 1}, {7, 9}, true, true},
    {"ExternalAlpha_OnlyColor", {1, 1, 1, 1, 1, 1}, {1, 0, 1, 3, 3, 0, 1}, {7, 9}, true, true},
    {"OnlyColor", {2, 3, 1, 3, 3, 1}, {0, 3, 1, 0, 3, 1, 0}, {7, 9}, true, true},
    {"Debug", {2, 3, 1, 2, 3, 1}, {0, 3, 1, 0, 3, 1, 0}, {7, 9}, false, false},
    {"ParticleIntensive", {3, 3, 1, 3, 3, 1}, {0, 3, 1, 0, 3, 1, 0}, {7, 0}, true, true},
    {"ParticleBlend", {3, 3, 1, 3, 3, 1}, {0, 3, 1, 0, 3, 1, 0}, {7, 9}, true, true},
};

TEST_F(MaterialManagerTest, NineGroupsOfEightMaterialsCarryTheirCodes)
{
    for (const GroupCodes& codes : kGroups)
    {
        SCOPED_TRACE(codes.name);
        const RenderMaterialGroup* group = m_materials->getMaterialGroup(m_kernel.str(codes.name));
        ASSERT_NE(group, nullptr);
        // The index is a set of bits: bit 0 wraps U, bit 1 wraps V and bit 2 selects anisotropic
        // filtering. Material 6 (binary 110) thus clamps U, wraps V and filters anisotropically.
        for (uint32_t k = 0; k != MaterialGroupSize; ++k)
        {
            SCOPED_TRACE(k);
            const RenderMaterial& m = group->group[k];
            // Addressing and filter come from the index and so are the same in each stage; the
            // template codes below differ by stage.
            for (const RenderTextureStage& stage : m.textureStage)
            {
                EXPECT_EQ(stage.addressU, (k & 1) ? TAM_WRAP : TAM_CLAMP);
                EXPECT_EQ(stage.addressV, (k & 2) ? TAM_WRAP : TAM_CLAMP);
                EXPECT_EQ(stage.filter, k < 4 ? TF_LINEAR : TF_ANISOTROPIC);
            }
            const RenderTextureStage& s0 = m.textureStage[0];
            const RenderTextureStage& s1 = m.textureStage[1];
            uint32_t stage0[6] = {s0.colorOp, s0.colorArg1, s0.colorArg2,
                                  s0.alphaOp, s0.alphaArg1, s0.alphaArg2};
            uint32_t stage1[7] = {s1.colorOp,   s1.colorArg1, s1.colorArg2,    s1.alphaOp,
                                  s1.alphaArg1, s1.alphaArg2, s1.texCoordIndex};
            EXPECT_EQ(std::vector<uint32_t>(stage0, stage0 + 6),
                      std::vector<uint32_t>(codes.stage0, codes.stage0 + 6));
            EXPECT_EQ(std::vector<uint32_t>(stage1, stage1 + 7),
                      std::vector<uint32_t>(codes.stage1, codes.stage1 + 7));
            // Stage 0 takes coordinate set 0 in each group, so the table has no column for it.
            EXPECT_EQ(s0.texCoordIndex, 0u);
            EXPECT_EQ(static_cast<uint32_t>(m.blendSrc), codes.blend[0]);
            EXPECT_EQ(static_cast<uint32_t>(m.blendDst), codes.blend[1]);
            EXPECT_FALSE(m.depthBufferWriteEnable);
            EXPECT_EQ(m.alphaTestEnable, codes.alphaTest);
            EXPECT_EQ(m.alphaBlendEnable, codes.alphaBlend);
        }
    }
    // An empty log shows that neither the setup nor a look-up had anything to report, as a missing
    // name would.
    EXPECT_TRUE(m_kernel.logger().lines().empty()) << m_kernel.logger().text();
}

TEST_F(MaterialManagerTest, BlendSpriteMaterialsThreeAndFiveWrapAsTheirIndexSays)
{
    const RenderMaterialGroup* group = m_materials->getMaterialGroup(m_kernel.str("BlendSprite"));
    ASSERT_NE(group, nullptr);
    const RenderMaterial* three = group->getMaterial(3);
    EXPECT_EQ(three->textureStage[0].addressU, TAM_WRAP);
    EXPECT_EQ(three->textureStage[0].addressV, TAM_WRAP);
    EXPECT_EQ(three->textureStage[0].filter, TF_LINEAR);
    const RenderMaterial* five = group->getMaterial(5);
    EXPECT_EQ(five->textureStage[0].addressU, TAM_WRAP);
    EXPECT_EQ(five->textureStage[0].addressV, TAM_CLAMP);
    EXPECT_EQ(five->textureStage[0].filter, TF_ANISOTROPIC);
    // Valid indices run from 0 to 7; 8 gives null.
    EXPECT_EQ(group->getMaterial(8), nullptr);
}

TEST_F(MaterialManagerTest, ASecondDebugFailsAndKeepsTheFirstGroup)
{
    const RenderMaterialGroup* first = m_materials->getMaterialGroup(m_kernel.str("Debug"));
    RenderMaterial other;
    // Differs from the Debug template, whose alpha blend is off, so a group overwritten by the
    // failed call would show below.
    other.alphaBlendEnable = true;
    EXPECT_FALSE(m_materials->createMaterialGroup(m_kernel.str("Debug"), other));
    EXPECT_TRUE(m_kernel.logger().contains(
        "RenderEngine::createMaterialGroup: MaterialGroup 'Debug' is already created!"));
    EXPECT_EQ(m_materials->getMaterialGroup(m_kernel.str("Debug")), first);
    EXPECT_FALSE(first->group[0].alphaBlendEnable);
}

TEST_F(MaterialManagerTest, RemovingKeepsTheOtherNamesFindableAndAnAbsentNameIsLogged)
{
    m_materials->removeMaterialGroup(m_kernel.str("NoSuchGroup"));
    EXPECT_TRUE(m_kernel.logger().contains(
        "RenderEngine::removeMaterialGroup: not exsist RenderMaterial 'NoSuchGroup'"));
    m_materials->removeMaterialGroup(m_kernel.str("OnlyColor"));
    // Cleared so that the next check sees the look-up's own line and nothing from the removals
    // above.
    m_kernel.logger().clear();
    EXPECT_EQ(m_materials->getMaterialGroup(m_kernel.str("OnlyColor")), nullptr);
    EXPECT_TRUE(
        m_kernel.logger().contains("RenderEngine::getMaterialGroup: not exsist RenderMaterial 'OnlyColor'"));
    // The remaining eight names must still be found, so a removal may not break the search for the
    // other entries of the table.
    for (const GroupCodes& codes : kGroups)
    {
        if (std::string(codes.name) != "OnlyColor")
        {
            EXPECT_NE(m_materials->getMaterialGroup(m_kernel.str(codes.name)), nullptr) << codes.name;
        }
    }
    EXPECT_EQ(m_materials->findMaterial(0), nullptr);
}

TEST_F(MaterialManagerTest, AfterFinalizeLookUpsLogAndAnswerNull)
{
    m_materials->finalize();
    // Cleared after finalize, so the line found below comes from the look-up.
    m_kernel.logger().clear();
    EXPECT_EQ(m_materials->getMaterialGroup(m_kernel.str("BlendSprite")), nullptr);
    EXPECT_TRUE(m_kernel.logger().contains(
        "RenderEngine::getMaterialGroup: not exsist RenderMaterial 'BlendSprite'"));
}
} // namespace
} // namespace Ostrel::Tests
