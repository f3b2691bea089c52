/*
 * Runs a particle library, the Magic_ calls, against small emitters written as text and checks the
 * quads it renders. The fixture turns a description into particle file bytes, opens them from
 * memory and loads the emitter; a test then steps it, drains its rendered lists into a Quads and
 * compares counts, corners or raw bytes. Expected counts come from rate times simulated time, so
 * most descriptions fix the step at 20 ms. Each test ends by destroying everything loaded, because
 * emitters live in the library and not in the fixture.
 */
#include "Shims/Particles/ParticleFiles.h"
#include "Shims/Particles/magic.h"
#include "Shims/Particles/magic_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using Ostrel::Tests::makeParticles;

namespace
{
// Atlas 0 is 64x64 with a 32x16 frame at (16, 0); atlas 1 is a single full frame.
const char* const Atlases = R"(
atlas sparks.png 64 64
frame 0 0 64 64
frame 16 0 32 16
atlas smoke.png 32 32
frame 0 0 32 32
)";

// One rendered frame of an emitter. The quads of all lists lie end to end in list order, so the
// quads of a list start at the sum of the counts before it.
struct Quads
{
    std::vector<MAGIC_RENDERING> lists;
    std::vector<MAGIC_PARTICLE_VERTEXES> quads;

    // Equality is bitwise on the vertex data, with no tolerance, which suits runs expected to
    // repeat exactly. Of the lists only their number is compared. The size checks come first so
    // that memcmp stays inside both buffers.
    bool operator==(const Quads& other) const
    {
        return lists.size() == other.lists.size() && quads.size() == other.quads.size() &&
               std::memcmp(quads.data(), other.quads.data(),
                           quads.size() * sizeof(MAGIC_PARTICLE_VERTEXES)) == 0;
    }
};

// Drains the rendered lists in the order the library demands: create a list, fetch exactly its
// count of quads, then ask for the next one. Rendering takes no time step, so a test may call this
// repeatedly between updates.
Quads render(HM_EMITTER emitter)
{
    Quads out;
    MAGIC_RENDERING rendering;
    if (Magic_CreateFirstRenderedParticlesList(emitter, &rendering) != MAGIC_SUCCESS)
    {
        ADD_FAILURE() << "no rendered list";
        return out;
    }
    // Success with a count of zero marks the end of the lists; an error is a separate outcome and
    // is reported as a failure.
    while (rendering.count != 0)
    {
        out.lists.push_back(rendering);
        for (int i = 0; i != rendering.count; ++i)
        {
            MAGIC_PARTICLE_VERTEXES quad;
            EXPECT_EQ(Magic_GetNextParticleVertexes(emitter, &quad), MAGIC_SUCCESS);
            out.quads.push_back(quad);
        }
        // One fetch beyond the count has to fail, which shows that the count announced by the list
        // is exact.
        MAGIC_PARTICLE_VERTEXES extra;
        EXPECT_EQ(Magic_GetNextParticleVertexes(emitter, &extra), MAGIC_ERROR);
        if (Magic_CreateNextRenderedParticlesList(emitter, &rendering) != MAGIC_SUCCESS)
        {
            ADD_FAILURE() << "no next list";
            break;
        }
    }
    return out;
}

// Counts particles through their quads, so every count also runs the list checks in render.
size_t live(HM_EMITTER emitter)
{
    return render(emitter).quads.size();
}

// Averages the four corners, which gives the particle's position whatever its size or spin.
MAGIC_POSITION centre(const MAGIC_PARTICLE_VERTEXES& quad)
{
    MAGIC_POSITION c = {0.f, 0.f};
    for (const MAGIC_VERTEX& v : quad.vertex)
    {
        c.x += v.x / 4.f;
        c.y += v.y / 4.f;
    }
    return c;
}

// Advances by the emitter's own update time and ignores the result of the update, so it also runs
// on quietly after an animation has ended.
void steps(HM_EMITTER emitter, int count)
{
    for (int i = 0; i != count; ++i)
    {
        Magic_Update(emitter, Magic_GetUpdateTime(emitter));
    }
}

class ParticleEmitterTest : public ::testing::Test
{
protected:
    // Loads the emitter "e" described by `body` (its settings and types) after the common atlases.
    HM_EMITTER load(const std::string& body)
    {
        // The atlases come before the emitter because its types refer to them by index. The
        // closing "end" is added here, so a body closes only its own types.
        m_data = makeParticles(std::string(Atlases) + "emitter e\n" + body + "\nend\n");
        EXPECT_FALSE(m_data.empty());
        // The bytes are kept in the fixture, so they stay valid for as long as the test uses the
        // file.
        m_file = Magic_OpenFileInMemory(m_data.data(), m_data.size());
        // The checks here are EXPECT because the fatal ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_NE(m_file, 0);
        HM_EMITTER emitter = Magic_LoadEmitter(m_file, "e");
        EXPECT_NE(emitter, 0);
        return emitter;
    }

    // Loads a second emitter from the file that load opened, so load must come first. It starts in
    // the authored state, without settings or particles of the first.
    HM_EMITTER another() { return Magic_LoadEmitter(m_file, "e"); }

    void TearDown() override
    {
        // The library's state outlives a single test, so all of it is dropped here and the count
        // confirms that nothing leaks into the next test.
        Magic_DestroyAll();
        EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 0);
    }

    std::string m_data;
    HM_FILE m_file = 0;
};

// 100 particles a second at 20 ms steps: two per step.
const char* const Steady = R"(
  step 20
  interval 0 1000
  type
    rate 100
    max 1000
    life 100000
  end
)";
} // namespace

TEST_F(ParticleEmitterTest, EmissionFollowsTheRateAndTheDiagramFactor)
{
    HM_EMITTER e = load(Steady);
    EXPECT_DOUBLE_EQ(Magic_GetUpdateTime(e), 20.0);
    EXPECT_EQ(live(e), 0u);
    steps(e, 1);
    EXPECT_EQ(live(e), 2u);
    steps(e, 4);
    EXPECT_EQ(live(e), 10u);

    EXPECT_FLOAT_EQ(Magic_GetDiagramFactor(e, 0, 1), 1.f);
    // A factor of 0 stops new births but leaves the ten live particles alone, hence the same count
    // after five steps.
    ASSERT_EQ(Magic_SetDiagramFactor(e, 0, 1, 0.f), MAGIC_SUCCESS);
    steps(e, 5);
    EXPECT_EQ(live(e), 10u);
    // Half of 100 a second is one particle per 20 ms step, so four steps raise 10 to 14.
    ASSERT_EQ(Magic_SetDiagramFactor(e, 0, 1, 0.5f), MAGIC_SUCCESS);
    steps(e, 4);
    EXPECT_EQ(live(e), 14u);
    EXPECT_FLOAT_EQ(Magic_GetDiagramFactor(e, 0, 1), 0.5f);

    EXPECT_EQ(Magic_SetDiagramFactor(e, 1, 1, 1.f), MAGIC_ERROR); // no such type
    EXPECT_EQ(Magic_SetDiagramFactor(e, 0, 2, 1.f), MAGIC_ERROR); // no such diagram
    EXPECT_EQ(Magic_SetDiagramAddition(e, 1, 0, 1.f), MAGIC_ERROR);
    // Index -1 addresses the emitter itself instead of one of its types, and diagram 9 accepts it.
    EXPECT_EQ(Magic_SetDiagramAddition(e, 9, -1, 1.f), MAGIC_SUCCESS);
}

TEST_F(ParticleEmitterTest, AnimationEndsOnceAndLoopsInLoopMode)
{
    // Emission lasts 100 ms; particles live 50 ms.
    const std::string body = "step 20\ninterval 0 100\ntype\nrate 100\nmax 100\nlife 50 0\nend\n";
    HM_EMITTER once = load(body);
    int stepsTaken = 0;
    while (Magic_Update(once, 20.0))
    {
        // Caps the loop, so an emitter that never ends fails the test instead of hanging it.
        ASSERT_LT(++stepsTaken, 20);
        EXPECT_TRUE(Magic_InInterval(once));
    }
    // 5 steps of emission, then the last particles die within three more steps.
    EXPECT_GE(stepsTaken, 5);
    EXPECT_LE(stepsTaken, 8);
    EXPECT_FALSE(Magic_Update(once, 20.0));
    EXPECT_FALSE(Magic_InInterval(once));
    EXPECT_EQ(live(once), 0u);
    ASSERT_EQ(Magic_Restart(once), MAGIC_SUCCESS);
    EXPECT_TRUE(Magic_Update(once, 20.0));

    HM_EMITTER looping = another();
    ASSERT_EQ(Magic_SetLoopMode(looping, MAGIC_LOOP), MAGIC_SUCCESS);
    EXPECT_EQ(Magic_GetLoopMode(looping), MAGIC_LOOP);
    EXPECT_EQ(Magic_SetLoopMode(looping, 5), MAGIC_ERROR);
    // 200 updates of 20 ms make 4000 ms, forty times the 100 ms interval, so the emitter has to
    // wrap around many times.
    for (int i = 0; i != 200; ++i)
    {
        ASSERT_TRUE(Magic_Update(looping, 20.0)) << i;
    }
    EXPECT_GT(live(looping), 0u);

    // An interrupt stops the emission; the emitter ends when its particles are gone.
    EXPECT_FALSE(Magic_IsInterrupt(looping));
    ASSERT_EQ(Magic_SetInterrupt(looping, true), MAGIC_SUCCESS);
    EXPECT_TRUE(Magic_IsInterrupt(looping));
    int tail = 0;
    while (Magic_Update(looping, 20.0))
    {
        ASSERT_LT(++tail, 10);
    }
    EXPECT_EQ(live(looping), 0u);
    // Restart also lifts the interrupt, so the next step emits its usual two particles again.
    Magic_Restart(looping);
    EXPECT_FALSE(Magic_IsInterrupt(looping));
    steps(looping, 1);
    EXPECT_EQ(live(looping), 2u);

    // Stop clears the particles and ends the emitter until it is restarted.
    Magic_Stop(looping);
    EXPECT_EQ(live(looping), 0u);
    EXPECT_FALSE(Magic_Update(looping, 20.0));
}

TEST_F(ParticleEmitterTest, StartOfTheIntervalIsReachedBySimulation)
{
    HM_EMITTER e = load("step 20\ninterval 100 300\ntype\nrate 100\nmax 100\nlife 100000\nend\n");
    EXPECT_EQ(Magic_GetInterval1(e), 100);
    EXPECT_EQ(Magic_GetInterval2(e), 300);
    EXPECT_TRUE(Magic_IsInterval1(e));
    // A fresh emitter stands at time 0, before the interval that starts at 100 ms.
    EXPECT_FALSE(Magic_InInterval(e));
    ASSERT_EQ(Magic_EmitterToInterval1(e, 1.f, nullptr), MAGIC_SUCCESS);
    EXPECT_TRUE(Magic_InInterval(e));
    EXPECT_EQ(live(e), 10u); // 100 ms of emission

    // The start must not be negative nor lie past the end, which is 300 here.
    EXPECT_EQ(Magic_SetInterval1(e, 400), MAGIC_ERROR);
    EXPECT_EQ(Magic_SetInterval1(e, -1), MAGIC_ERROR);
    ASSERT_EQ(Magic_SetInterval1(e, 0), MAGIC_SUCCESS);
    EXPECT_FALSE(Magic_IsInterval1(e));
}

TEST_F(ParticleEmitterTest, QuadsCarryTheFrameTheSizeAndTheColourOverLife)
{
    HM_EMITTER e = load(R"(
  position 100 50
  step 20
  type
    frame 1
    rate 100
    max 1
    life 1000 0
    size 10 10
    color ff000000 00ff0000
  end
)");
    steps(e, 1);
    Quads q = render(e);
    // The maximum of 1 leaves a single particle although the rate owes two per step, so later
    // renders look at the same one.
    ASSERT_EQ(q.quads.size(), 1u);
    ASSERT_EQ(q.lists.size(), 1u);
    EXPECT_EQ(q.lists[0].texture_id, 0);
    EXPECT_FALSE(q.lists[0].intense);
    // Size 10 is the width, and the height follows the 32x16 frame: 10 * 16 / 32 = 5, centred on
    // (100, 50). In the 64 pixel atlas the frame spans u from 16/64 = 0.25 to 48/64 = 0.75 and v
    // from 0 to 16/64 = 0.25.
    const MAGIC_VERTEX expected[4] = {{95.f, 47.5f, 0.25f, 0.f},
                                      {105.f, 47.5f, 0.75f, 0.f},
                                      {105.f, 52.5f, 0.75f, 0.25f},
                                      {95.f, 52.5f, 0.25f, 0.25f}};
    for (int i = 0; i != 4; ++i)
    {
        EXPECT_FLOAT_EQ(q.quads[0].vertex[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(q.quads[0].vertex[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(q.quads[0].vertex[i].u, expected[i].u) << i;
        EXPECT_FLOAT_EQ(q.quads[0].vertex[i].v, expected[i].v) << i;
    }
    EXPECT_EQ(q.quads[0].color, 0xff000000u);
    steps(e, 25); // half its life
    // After 25 * 20 = 500 of 1000 ms the top byte has fallen from ff and the red byte has risen
    // from 00, both to 127.5, which rounds to 80 hex.
    EXPECT_EQ(render(e).quads[0].color, 0x80800000u);

    // The scale shows in the next render without an update: the width goes from 10 to 20.
    ASSERT_EQ(Magic_SetScale(e, 2.f), MAGIC_SUCCESS);
    MAGIC_PARTICLE_VERTEXES big = render(e).quads[0];
    EXPECT_FLOAT_EQ(big.vertex[1].x - big.vertex[0].x, 20.f);
    EXPECT_EQ(Magic_SetScale(e, -1.f), MAGIC_ERROR);
}

TEST_F(ParticleEmitterTest, SameSeedSameParticlesRandomModeDiffers)
{
    const std::string body = R"(
  step 20
  seed 1234
  shape circle 40
  type
    rate 300
    max 500
    life 800 300
    speed 100 50
    direction 270 120
    gravity 0 150
    size 12 2
    spin 90 45
    color ffffff00 00ff00ff
  end
)";
    HM_EMITTER first = load(body);
    HM_EMITTER second = another();
    steps(first, 30);
    steps(second, 30);
    Quads a = render(first);
    // 30 steps owe 300 * 0.6 = 180 births; the low bound leaves room for deaths and keeps the
    // comparison from passing on nearly empty frames.
    EXPECT_GT(a.quads.size(), 50u);
    EXPECT_TRUE(a == render(second));

    // A restart without random mode repeats the run exactly.
    Magic_Restart(second);
    steps(second, 30);
    EXPECT_TRUE(a == render(second));

    ASSERT_EQ(Magic_SetRandomMode(second, true), MAGIC_SUCCESS);
    EXPECT_TRUE(Magic_IsRandomMode(second));
    // Restarting makes both runs 30 steps long from their start, so the random mode is the only
    // difference left.
    Magic_Restart(second);
    steps(second, 30);
    EXPECT_FALSE(a == render(second));
}

TEST_F(ParticleEmitterTest, DuplicatesAreIndependentCopies)
{
    HM_EMITTER e = load(Steady);
    steps(e, 5);
    HM_EMITTER copy = Magic_DuplicateEmitter(e);
    ASSERT_NE(copy, 0);
    ASSERT_NE(copy, e);
    EXPECT_TRUE(render(e) == render(copy));
    steps(e, 5);
    // The original gains ten particles in five steps while the copy keeps the ten it was made
    // with.
    EXPECT_EQ(live(e), 20u);
    EXPECT_EQ(live(copy), 10u);
    Magic_SetDiagramFactor(copy, 0, 1, 0.f);
    EXPECT_FLOAT_EQ(Magic_GetDiagramFactor(e, 0, 1), 1.f);
    ASSERT_EQ(Magic_UnloadEmitter(e), MAGIC_SUCCESS);
    // The copy must still work after its original is unloaded; its own factor of 0 keeps the count
    // at ten.
    steps(copy, 1);
    EXPECT_EQ(live(copy), 10u);
    EXPECT_EQ(Magic_DuplicateEmitter(e), 0);
}

TEST_F(ParticleEmitterTest, DirectionAdditionTurnsTypesAndTheEmitterShape)
{
    // Particles fly along +x at 100 px/s from a horizontal line 100 px wide.
    HM_EMITTER e = load(R"(
  position 500 500
  step 20
  shape rect 100 0
  type
    rate 100
    max 1
    speed 100 0
    life 100000
  end
)");
    steps(e, 11); // born in the first step, then 200 ms of flight
    MAGIC_POSITION before = centre(render(e).quads[0]);
    EXPECT_NEAR(before.y, 500.f, 1e-3);
    // Births lie between x = 450 and 550, and ten steps at 100 px/s add 20, so x is at least 470;
    // the bound allows one pixel of slack.
    EXPECT_GT(before.x, 450.f + 19.f);

    ASSERT_EQ(Magic_SetDiagramAddition(e, 9, -1, 90.f), MAGIC_SUCCESS);
    ASSERT_EQ(Magic_SetDiagramAddition(e, 9, 0, 90.f), MAGIC_SUCCESS);
    // Restarting replaces the live particle with one born and launched under both turns.
    Magic_Restart(e);
    steps(e, 11);
    MAGIC_POSITION after = centre(render(e).quads[0]);
    EXPECT_NEAR(after.x, 500.f, 1e-3); // the line now stands upright
    EXPECT_NEAR(after.y - 20.f, 500.f, 50.f + 1e-3);
    EXPECT_GT(after.y, 450.f + 19.f);
}

TEST_F(ParticleEmitterTest, PositionModeMovesLiveParticles)
{
    HM_EMITTER e = load("step 20\ntype\nrate 100\nmax 1\nlife 100000\nend\n");
    steps(e, 1);
    const MAGIC_POSITION moved = {50.f, 0.f};
    ASSERT_EQ(Magic_SetEmitterPosition(e, &moved), MAGIC_SUCCESS);
    EXPECT_NEAR(centre(render(e).quads[0]).x, 0.f, 1e-4); // left where it was born

    ASSERT_EQ(Magic_SetEmitterPositionMode(e, true), MAGIC_SUCCESS);
    const MAGIC_POSITION again = {80.f, 0.f};
    Magic_SetEmitterPosition(e, &again);
    // With the mode on, live particles shift by the emitter's change, 80 - 50 = 30, and not to its
    // absolute position.
    EXPECT_NEAR(centre(render(e).quads[0]).x, 30.f, 1e-4);
    MAGIC_POSITION read;
    Magic_GetEmitterPosition(e, &read);
    EXPECT_FLOAT_EQ(read.x, 80.f);
}

TEST_F(ParticleEmitterTest, ImageAndModelReplaceTheEmissionShape)
{
    // Size 0 collapses the quad onto one point, so its centre is exactly the place of birth.
    HM_EMITTER e = load("position 100 100\nstep 20\ntype\nrate 1000\nmax 500\nlife 100000\nsize 0 0\nend\n");
    // An 8x4 mask with one set pixel at (3, 2).
    std::vector<unsigned char> mask(32, 0);
    // Rows are stored one after another, so pixel (3, 2) of the 8 wide mask is byte 19. With the
    // image's corner at the emitter's (100, 100), births fall in x 103 to 104 and y 102 to 103.
    mask[2 * 8 + 3] = 255;
    ASSERT_EQ(Magic_ChangeImage(e, -1, 8, 4, mask.data(), 1), MAGIC_SUCCESS);
    steps(e, 2);
    for (const MAGIC_PARTICLE_VERTEXES& quad : render(e).quads)
    {
        MAGIC_POSITION c = centre(quad);
        EXPECT_GE(c.x, 103.f);
        EXPECT_LE(c.x, 104.f);
        EXPECT_GE(c.y, 102.f);
        EXPECT_LE(c.y, 103.f);
    }

    std::vector<unsigned char> rgba(32 * 4, 255);
    for (size_t pixel = 0; pixel != 32; ++pixel)
    {
        rgba[pixel * 4 + 3] = 0; // colour without coverage does not count
    }
    EXPECT_EQ(Magic_ChangeImage(e, -1, 8, 4, rgba.data(), 4), MAGIC_ERROR);
    EXPECT_EQ(Magic_ChangeImage(e, -1, 8, 4, nullptr, 1), MAGIC_ERROR);
    EXPECT_EQ(Magic_ChangeImage(e, -1, -8, 4, mask.data(), 1), MAGIC_ERROR);
    EXPECT_EQ(Magic_ChangeImage(e, -1, 8, 4, mask.data(), 5), MAGIC_ERROR);
    EXPECT_EQ(Magic_ChangeImage(e, 3, 8, 4, mask.data(), 1), MAGIC_ERROR);

    const MAGIC_POSITION triangle[3] = {{0.f, 0.f}, {10.f, 0.f}, {0.f, 10.f}};
    ASSERT_EQ(Magic_ChangeModel(e, 0, 1, triangle), MAGIC_SUCCESS);
    Magic_Restart(e);
    steps(e, 2);
    Quads q = render(e);
    // Two steps at 1000 a second owe 1000 * 0.04 = 40 particles.
    EXPECT_EQ(q.quads.size(), 40u);
    for (const MAGIC_PARTICLE_VERTEXES& quad : q.quads)
    {
        MAGIC_POSITION c = centre(quad);
        EXPECT_GE(c.x, 100.f - 1e-3);
        EXPECT_GE(c.y, 100.f - 1e-3);
        // The slanted side of the triangle is x + y = 10, and the emitter's position adds 100 +
        // 100.
        EXPECT_LE(c.x + c.y, 210.f + 1e-3);
    }
    // Three points on one line enclose no area to emit from, so the model is refused.
    const MAGIC_POSITION flat[3] = {{0.f, 0.f}, {10.f, 0.f}, {20.f, 0.f}};
    EXPECT_EQ(Magic_ChangeModel(e, 0, 1, flat), MAGIC_ERROR);
    EXPECT_EQ(Magic_ChangeModel(e, 0, -1, triangle), MAGIC_ERROR);
    EXPECT_EQ(Magic_ChangeModel(e, 0, 1, nullptr), MAGIC_ERROR);

    // Empty image and model go back to the authored point.
    ASSERT_EQ(Magic_ChangeModel(e, -1, 0, nullptr), MAGIC_SUCCESS);
    // A null pointer is accepted together with a zero size, which means removal; with 8x4 it was
    // an error above.
    ASSERT_EQ(Magic_ChangeImage(e, -1, 0, 0, nullptr, 1), MAGIC_SUCCESS);
    Magic_Restart(e);
    steps(e, 1);
    MAGIC_POSITION c = centre(render(e).quads[0]);
    EXPECT_FLOAT_EQ(c.x, 100.f);
    EXPECT_FLOAT_EQ(c.y, 100.f);
}

TEST_F(ParticleEmitterTest, BoundingBoxHoldsEveryQuad)
{
    HM_EMITTER e = load(R"(
  position 300 200
  step 20
  type
    rate 200
    max 200
    life 1000 500
    speed 150 100
    direction 0 360
    size 20 5
    spin 180 0
  end
)");
    MAGIC_BBOX box;
    Magic_RecalcBBox(e);
    Magic_GetBBox(e, &box);
    // Without particles the box shrinks to the emitter's position.
    EXPECT_FLOAT_EQ(box.x1, 300.f);
    EXPECT_FLOAT_EQ(box.x2, 300.f);
    steps(e, 20);
    Magic_RecalcBBox(e);
    ASSERT_EQ(Magic_GetBBox(e, &box), MAGIC_SUCCESS);
    EXPECT_LT(box.x1, box.x2);
    Quads q = render(e);
    ASSERT_GT(q.quads.size(), 20u);
    // Testing corners instead of centres makes the box account for size and spin as well.
    for (const MAGIC_PARTICLE_VERTEXES& quad : q.quads)
    {
        for (const MAGIC_VERTEX& v : quad.vertex)
        {
            EXPECT_GE(v.x, box.x1);
            EXPECT_LE(v.x, box.x2);
            EXPECT_GE(v.y, box.y1);
            EXPECT_LE(v.y, box.y2);
        }
    }
}

TEST_F(ParticleEmitterTest, SetPositionSimulatesInUpdateSteps)
{
    HM_EMITTER e = load(std::string(Steady) + "\nseed 99\n");
    HM_EMITTER reference = another();
    steps(reference, 10);
    ASSERT_EQ(Magic_SetPosition(e, 200.0), MAGIC_SUCCESS);
    // 200 ms are ten steps of 20 ms. Bitwise equality holds only if the jump is simulated in the
    // same steps as the reference.
    EXPECT_TRUE(render(e) == render(reference));

    // Going back restarts and runs again from the start.
    Magic_Restart(reference);
    steps(reference, 5);
    ASSERT_EQ(Magic_SetPosition(e, 100.0), MAGIC_SUCCESS);
    EXPECT_TRUE(render(e) == render(reference));
    EXPECT_EQ(Magic_SetPosition(e, std::numeric_limits<double>::quiet_NaN()), MAGIC_ERROR);
}

TEST_F(ParticleEmitterTest, ListsArePerTextureAndBlending)
{
    HM_EMITTER e = load(R"(
  step 20
  type
    atlas 0
    rate 100
    max 100
    life 100000
  end
  type
    atlas 1
    rate 50
    max 100
    life 100000
  end
  type
    atlas 0
    intense 1
    rate 150
    max 100
    life 100000
  end
  type
    atlas 0
    frame 1
    rate 200
    max 100
    life 100000
  end
)");
    EXPECT_EQ(Magic_GetParticlesTypeCount(e), 4);
    EXPECT_TRUE(Magic_IsIntensive());
    // Before any particle there is no list at all.
    MAGIC_RENDERING rendering;
    ASSERT_EQ(Magic_CreateFirstRenderedParticlesList(e, &rendering), MAGIC_SUCCESS);
    EXPECT_EQ(rendering.count, 0);

    steps(e, 2);
    Quads q = render(e);
    ASSERT_EQ(q.lists.size(), 3u);
    EXPECT_EQ(q.lists[0].texture_id, 0);
    EXPECT_FALSE(q.lists[0].intense);
    // In 40 ms the four types emit 4, 2, 6 and 8 particles. The first and last share texture and
    // blending, so they merge into one list of 12 although other types stand between them.
    EXPECT_EQ(q.lists[0].count, 4 + 8);
    EXPECT_EQ(q.lists[1].texture_id, 1);
    EXPECT_EQ(q.lists[1].count, 2);
    EXPECT_EQ(q.lists[2].texture_id, 0);
    EXPECT_TRUE(q.lists[2].intense);
    EXPECT_EQ(q.lists[2].count, 6);
    // The full-frame type comes first in its list, then the 32x16 frame.
    EXPECT_FLOAT_EQ(q.quads[0].vertex[1].u, 1.f);
    // Quad 4 is the first one after the four of the full-frame type; its right edge is 48/64 =
    // 0.75.
    EXPECT_FLOAT_EQ(q.quads[4].vertex[1].u, 0.75f);

    Magic_UnloadEmitter(e);
    // This query takes no emitter, and its answer falls back to false once the only intense
    // emitter is unloaded.
    EXPECT_FALSE(Magic_IsIntensive());
    EXPECT_EQ(Magic_CreateFirstRenderedParticlesList(e, &rendering), MAGIC_ERROR);
}

TEST_F(ParticleEmitterTest, BackgroundRectAndScaleAreAuthored)
{
    HM_EMITTER e = load("background 10 20 810 620\nbackground_scale 0.5\n");
    MAGIC_RECT rect;
    EXPECT_DOUBLE_EQ(Magic_GetBackgroundRect(e, &rect), 0.5);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 810);
    EXPECT_EQ(rect.bottom, 620);
    // The scale is the return value, so an unknown handle reports its error as a double too.
    EXPECT_DOUBLE_EQ(Magic_GetBackgroundRect(e + 1000, &rect), double(MAGIC_ERROR));
    EXPECT_FALSE(Magic_IsFolder(e));
    EXPECT_EQ(Magic_GetEmitterCount(e), 0);
}

TEST_F(ParticleEmitterTest, HugeUpdateTimesKeepEmissionWithinTheMaximum)
{
    // An update of 1.7e308 ms owes an infinite number of particles; the updates after it must still
    // emit a bounded, sensible count.
    HM_EMITTER e = load("step 20\ninterval 0 1000\ntype\nrate 5000\nmax 40\nlife 100000\nend\n");
    ASSERT_EQ(Magic_SetLoopMode(e, MAGIC_LOOP), MAGIC_SUCCESS);
    // Normal steps follow the huge ones to show whether an infinite debt is carried over. 1.0e300
    // is huge as well, but its debt still fits in a double.
    for (const double time : {1.7e308, 20.0, 1.7e308, 1.0e300, 20.0})
    {
        SCOPED_TRACE(time);
        Magic_Update(e, time);
        EXPECT_LE(live(e), 40u);
    }
    Magic_Stop(e);
    Magic_Restart(e);
    steps(e, 1);
    EXPECT_EQ(live(e), 40u) << "5000 a second owe 100 in 20 ms, bounded by the maximum";
}
