/*
 * Builds small effect files from text descriptions, loads them through the particle system into an
 * emitter container, and checks what the emitters do when they are created, stepped and flushed.
 * The fixture sets up a new system for each test; open fills the container, create takes emitters
 * from it, and the tests hand them back with releaseEmitter before the fixture drops the
 * container. A flush writes meshes and quads into arrays the fixture owns and leaves their counts
 * in m_flush, which later checks read. Expected numbers mostly follow from step length times rate.
 * After each test the library must count no loaded emitters and no open files.
 */
#include "System/ParticleSystemInterface.h"

#include "Shims/Particles/ParticleFiles.h"
#include "Shims/Particles/magic_testing.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace Ostrel;
using Ostrel::Tests::makeParticles;

namespace
{
// The order matters: the tests expect the first atlas as texture 0 and the second as texture 1.
// Frame 1 of the first atlas covers only part of the image, so a wrong frame or a wrong division
// by the atlas size shows in the texture coordinates.
const char* const Atlases = R"(
atlas "textures/sparks.png" 64 64
frame 0 0 64 64
frame 16 0 32 16
atlas "textures/smoke.png" 32 32
frame 0 0 32 32
)";

// A steady emitter: 100 particles a second in 20 ms steps, two per step.
std::string steady(const std::string& name, const std::string& extra = "")
{
    // The extra lines stand at emitter level, ahead of the type block, and after the default step,
    // so that " step 0" can replace the 20. A life of 100000 ms outlasts the 2000 ms interval, so
    // no particle dies during a test and the count is simply two times the steps run.
    return "emitter \"" + name + "\"\n step 20\n interval 0 2000\n" + extra +
           "\n type\n  rate 100\n  max 1000\n  life 100000\n end\nend\n";
}

// Copies each name into its own string, so the results stay usable after the visit. Order and
// duplicates are kept; a test that doesn't care about them puts the names in a set.
struct Collect : ParticleEmitterContainerVisitor
{
    std::vector<std::string> names;
    std::vector<std::string> atlases;
    void visitEmitterName(const const_string& name) override { names.emplace_back(name.c_str()); }
    void visitAtlas(const const_string& atlas) override { atlases.emplace_back(atlas.c_str()); }
};

// Counts the calls instead of setting a flag, so a stop reported twice can be told from one
// reported once.
struct Listener : ParticleEmitterListenerInterface
{
    int stopped = 0;
    void onParticleEmitterStopped() override { ++stopped; }
};

// Owns the system, the open container and the output arrays of a flush. A test calls open before
// create, and flush before it reads m_flush, m_meshes or m_vertices.
class ParticleSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A null output pointer must be refused without creating anything. The assertions end
        // SetUp on failure, and the test body is then skipped.
        ASSERT_FALSE(createAstralaxParticleSystem(nullptr));
        ASSERT_TRUE(createAstralaxParticleSystem(&m_system));
        m_system->setServiceProvider(m_kernel.provider());
        EXPECT_EQ(m_system->getServiceProvider(), m_kernel.provider());
        // The flush gets only raw pointers and a maximum number of particles, not the sizes of
        // these arrays. They must therefore have room for the largest maximum a test passes and
        // for one mesh per particle list drawn.
        m_meshes.resize(64);
        m_vertices.resize(8192);
    }

    void TearDown() override
    {
        // The container goes first because it holds the loaded prototypes and spare copies; with
        // it alive the count below could not be zero. The system that made it is destroyed last.
        m_container.reset();
        EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 0) << "library emitters left behind";
        EXPECT_EQ(MagicTesting_GetOpenFileCount(), 0);
        destroyAstralaxParticleSystem(m_system);
    }

    // Compiles the description and loads it as the container of the test. The checks here are
    // EXPECT, since a fatal assertion can't be used in a function that returns a value; callers
    // wrap the call in ASSERT_TRUE instead.
    ParticleEmitterContainerInterfacePtr open(const std::string& description)
    {
        m_data = makeParticles(description);
        EXPECT_FALSE(m_data.empty());
        // The name given here is the one that log messages about the container carry, such as the
        // one from isValid.
        m_container = m_system->createEmitterContainerFromMemory(m_kernel.str("effects/test.ptc"),
                                                                 m_data.data(), m_data.size());
        return m_container;
    }

    // Gives a raw pointer that the test must pass to releaseEmitter of the same container. It is
    // null when the name is unknown, the spare copies are used up or the emitter is refused.
    ParticleEmitterInterface* create(const char* name)
    {
        return m_container->createEmitter(m_kernel.str(name));
    }

    // Every call writes from the start of the arrays and replaces m_flush, so results to be
    // compared later must be copied first. The identity matrix keeps the vertices in the
    // coordinates the bounding box is checked in.
    bool flush(ParticleEmitterInterface* emitter, uint32_t maximum = MaxParticleFlush)
    {
        return m_system->flushEmitter(gx::mat4f::identity(), emitter, m_meshes.data(), m_vertices.data(),
                                      maximum, m_flush);
    }

    // Copies just the quads of the last flush; entries past particleCount may be left from an
    // earlier, larger one. The copy survives the next flush.
    std::vector<ParticleVertices> flushed() const
    {
        return std::vector<ParticleVertices>(m_vertices.begin(), m_vertices.begin() + m_flush.particleCount);
    }

    // Members are destroyed in reverse order, so the kernel, whose provider the system uses,
    // outlives the others, and m_data outlives the container that was loaded from it.
    Tests::TestKernel m_kernel;
    ParticleSystemInterface* m_system = nullptr;
    std::string m_data;
    ParticleEmitterContainerInterfacePtr m_container;
    std::vector<ParticleMesh> m_meshes;
    std::vector<ParticleVertices> m_vertices;
    EmitterRenderFlush m_flush = {0, 0};
};

// Compares bytes, not values within a tolerance: a repeated simulation must give the same bits.
// The size check comes first and keeps memcmp inside both arrays. Two empty vectors are equal, so
// callers also check that there was something to compare.
bool sameVertices(const std::vector<ParticleVertices>& a, const std::vector<ParticleVertices>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ParticleVertices)) == 0;
}
} // namespace

// Follows the library's emitter count through creation and release, for a name with a fixed number
// of copies and for names without one.
TEST_F(ParticleSystemTest, ContainerKnowsTheEmittersAndHandsOutCopies)
{
    ASSERT_TRUE(
        open(std::string(Atlases) + steady("a") + steady("b[2]") + "folder f\n" + steady("c") + "end\n"));
    // Prototypes a, b, c and the two spare copies of b.
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 5);

    // Names are compared as a set because their order isn't part of the check. Atlases are
    // compared in order, since meshes refer to them by index.
    Collect collect;
    m_container->visitContainer(&collect);
    EXPECT_EQ(std::set<std::string>(collect.names.begin(), collect.names.end()),
              (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(collect.atlases, (std::vector<std::string>{"textures/sparks.png", "textures/smoke.png"}));
    ASSERT_EQ(m_container->getAtlas().size(), 2u);
    EXPECT_STREQ(m_container->getAtlas()[1].c_str(), "textures/smoke.png");
    EXPECT_TRUE(m_container->isValid());

    ParticleEmitterInterface* b1 = create("b");
    ParticleEmitterInterface* b2 = create("b");
    ASSERT_NE(b1, nullptr);
    ASSERT_NE(b2, nullptr);
    // "b[2]" allows two emitters at a time, so the third request gets null rather than a new
    // duplicate.
    EXPECT_EQ(create("b"), nullptr);
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 5); // the spares were handed out, none made
    // A released copy becomes a spare again: exactly one more request succeeds and the next one
    // fails.
    m_container->releaseEmitter(b1);
    ParticleEmitterInterface* b3 = create("b");
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(create("b"), nullptr);

    // A name without a count is unlimited: every emitter is a fresh duplicate.
    std::vector<ParticleEmitterInterface*> as;
    for (int i = 0; i != 5; ++i)
    {
        as.push_back(create("a"));
        ASSERT_NE(as.back(), nullptr);
        EXPECT_STREQ(as.back()->getName().c_str(), "a");
    }
    // The five from loading plus five duplicates of "a".
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 10);
    ParticleEmitterInterface* c = create("c");
    ASSERT_NE(c, nullptr);
    // "f" is a folder and can't be created, while the emitter "c" inside it is found by its plain
    // name.
    EXPECT_EQ(create("f"), nullptr);
    EXPECT_EQ(create("missing"), nullptr);

    for (ParticleEmitterInterface* a : as)
    {
        m_container->releaseEmitter(a);
    }
    m_container->releaseEmitter(b2);
    m_container->releaseEmitter(b3);
    m_container->releaseEmitter(c);
    // With "c" there were 11 loaded. Releasing the five duplicates of "a" and the one of "c"
    // unloads them, while both copies of "b" stay loaded as spares: 11 - 6 = 5.
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 5);
}

// Destroying a null system must not shut down the library under a system still in use. The count
// stays at four, which is two prototypes and two spares of "b", and an emitter can still be
// created and stepped.
TEST_F(ParticleSystemTest, DestroyingNoSystemLeavesTheLibraryAlone)
{
    ASSERT_TRUE(open(std::string(Atlases) + steady("a") + steady("b[2]")));
    ASSERT_EQ(MagicTesting_GetLoadedEmitterCount(), 4);
    destroyAstralaxParticleSystem(nullptr);
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 4);
    ParticleEmitterInterface* b = create("b");
    ASSERT_NE(b, nullptr);
    b->play();
    EXPECT_TRUE(b->update(20.f));
    m_container->releaseEmitter(b);
}

TEST_F(ParticleSystemTest, RejectedAndFailedEntriesLeaveNothingBehind)
{
    // The order of the entries matters: the plain "a" is loaded before the folder's "a[3]", which
    // makes the latter the duplicate name. The last three names test a count that is too large,
    // one that is no number and a negative one.
    ASSERT_TRUE(open(std::string(Atlases) + steady("a") + "folder f\n" + steady("a[3]") +
                     steady("zero", " step 0") + "end\n" + steady("many[1000000]") + steady("odd[x]") +
                     steady("neg[-4]")));
    // a; many with its copies capped; odd and neg without copies. The second a and its three copies are
    // unloaded, the emitter with a zero step never loads.
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 1 + 1 + 64 + 1 + 1);
    EXPECT_TRUE(
        m_kernel.logger().contains("AstralaxParticleSystem::loadEmittersFolder f invalid load emitter zero"));
    EXPECT_TRUE(m_kernel.logger().contains("many[1000000]"));

    Collect collect;
    m_container->visitContainer(&collect);
    EXPECT_EQ(std::set<std::string>(collect.names.begin(), collect.names.end()),
              (std::set<std::string>{"a", "many", "odd", "neg"}));

    // The first "a" is the one registered: unlimited, not three copies.
    std::vector<ParticleEmitterInterface*> out;
    // Four requests are one more than "a[3]" would allow, so they succeed only if the unlimited
    // "a" was kept.
    for (int i = 0; i != 4; ++i)
    {
        out.push_back(create("a"));
        ASSERT_NE(out.back(), nullptr);
    }
    // A count that can't be read leaves the name unlimited, so a second request is served as well.
    out.push_back(create("odd"));
    out.push_back(create("odd"));
    ASSERT_NE(out.back(), nullptr);
    for (ParticleEmitterInterface* e : out)
    {
        m_container->releaseEmitter(e);
    }
}

// The data itself is good and only the size or pointer passed is wrong: one byte short, cut to
// five bytes, then null with no size. Each attempt must give an empty container and one error
// line, three in total.
TEST_F(ParticleSystemTest, FilesTheLibraryRefusesGiveNoContainer)
{
    std::string data = makeParticles(std::string(Atlases) + steady("a"));
    ASSERT_FALSE(data.empty());
    const_string name = m_kernel.str("effects/broken.ptc");
    EXPECT_FALSE(m_system->createEmitterContainerFromMemory(name, data.data(), data.size() - 1));
    EXPECT_FALSE(m_system->createEmitterContainerFromMemory(name, data.data(), 5));
    EXPECT_FALSE(m_system->createEmitterContainerFromMemory(name, nullptr, 0));
    EXPECT_EQ(m_kernel.logger().countContaining(
                  "AstralaxParticleSystem::createEmitterContainerFromMemory invalid open file in memory"),
              3u);
    ASSERT_FALSE(m_kernel.logger().lines().empty());
    EXPECT_EQ(m_kernel.logger().lines().back().level, LM_ERROR);
}

// The two emitters share the same background and differ only in its scale, so the refusal can come
// from nothing else. Both the check of the whole container and the creation of the single emitter
// must report it.
TEST_F(ParticleSystemTest, ScaledBackgroundIsRefused)
{
    ASSERT_TRUE(open(std::string(Atlases) + steady("fine", " background 0 0 800 600") +
                     steady("scaled", " background 0 0 800 600\n background_scale 0.5")));
    EXPECT_FALSE(m_container->isValid());
    EXPECT_TRUE(m_kernel.logger().contains(
        "AstralaxEmitterContainer::isValid effects/test.ptc emitter scaled background scale is not 1.f "
        "(0.500000 if "
        "is zero, add background!) Please remove scale from source and re-export!"));
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 2); // the copies isValid made are gone

    // Creation fails after the emitter has been set up far enough to see the scale, and the count
    // of two shows that no duplicate is left over. "fine" from the same container can still be
    // created.
    EXPECT_EQ(create("scaled"), nullptr);
    EXPECT_TRUE(
        m_kernel.logger().contains("AstralaxEmitter::setupBasePosition_ scaled background scale is not 1.f "
                                   "(0.500000 if is zero, add background!) Please remove scale from source "
                                   "and re-export!"));
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 2);
    ParticleEmitterInterface* fine = create("fine");
    ASSERT_NE(fine, nullptr);
    m_container->releaseEmitter(fine);
}

// The base position is the file's position minus the minimum corner of the background: 400 - 100 =
// 300 and 300 - 50 = 250. Without a background there is nothing to measure from, so the same
// position gives zero.
TEST_F(ParticleSystemTest, BasePositionIsRelativeToTheBackground)
{
    ASSERT_TRUE(open(std::string(Atlases) +
                     steady("framed", " background 100 50 900 650\n position 400 300") +
                     steady("bare", " position 400 300")));
    ParticleEmitterInterface* framed = create("framed");
    ParticleEmitterInterface* bare = create("bare");
    ASSERT_NE(framed, nullptr);
    ASSERT_NE(bare, nullptr);

    gx::vec3f base, position;
    framed->getBasePosition(base);
    framed->getPosition(position);
    EXPECT_EQ(base, gx::vec3f(300.f, 250.f, 0.f));
    EXPECT_EQ(position, gx::vec3f(300.f, 250.f, 0.f));
    gx::box2f background;
    ASSERT_TRUE(framed->getBackgroundBox(background));
    EXPECT_EQ(background, gx::box2f(gx::vec2f(100.f, 50.f), gx::vec2f(900.f, 650.f)));

    bare->getBasePosition(base);
    bare->getPosition(position);
    EXPECT_EQ(base, gx::vec3f(0.f, 0.f, 0.f));
    EXPECT_EQ(position, gx::vec3f(0.f, 0.f, 0.f));
    EXPECT_FALSE(bare->getBackgroundBox(background));

    // The emitter is placed in the plane: z is dropped, and 56 comes back as 0.
    bare->setPosition(gx::vec3f(12.f, 34.f, 56.f));
    bare->getPosition(position);
    EXPECT_EQ(position, gx::vec3f(12.f, 34.f, 0.f));

    m_container->releaseEmitter(framed);
    m_container->releaseEmitter(bare);
}

// Time is gathered until a whole 20 ms step is full, and each step emits two particles, so the
// particle count tells how many steps have run. update answers true only when at least one step
// was done.
TEST_F(ParticleSystemTest, PlaybackRunsInFixedSteps)
{
    ASSERT_TRUE(open(std::string(Atlases) + steady("e") +
                     "emitter short\n step 20\n interval 0 100\n type\n  rate 100\n  life 50\n end\nend\n"));
    ParticleEmitterInterface* e = create("e");
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->getLeftBorder(), 0.f);
    EXPECT_FLOAT_EQ(e->getRightBorder(), 2000.f);
    EXPECT_FLOAT_EQ(e->getDuration(), 2000.f);

    EXPECT_FALSE(e->update(20.f)); // not playing
    e->play();
    EXPECT_FALSE(e->update(10.f)); // half a step: nothing happens
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 0u);
    EXPECT_TRUE(e->update(10.f)); // completes exactly one step
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 2u);
    // 45 ms is two steps, which add four particles to the two already there. The 5 ms left over
    // and the 15 ms of the next update make one more step, for eight in all.
    EXPECT_TRUE(e->update(45.f)); // two steps, 5 ms carried
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 6u);
    EXPECT_TRUE(e->update(15.f));
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 8u);

    e->pause();
    EXPECT_FALSE(e->update(100.f));
    // Stopping also discards the eight particles: after play and one step there are two, not ten.
    e->stop();
    e->play(); // stop zeroed the emission, play gives it back
    EXPECT_TRUE(e->update(20.f));
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 2u);

    // Restart goes back to the start; a later left border makes play begin there, warm.
    e->update(100.f);
    e->restart();
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 0u);
    // Moving the left border from 0 to 100 shortens the 2000 ms duration to 1900.
    e->setLeftBorder(100.f);
    EXPECT_FLOAT_EQ(e->getLeftBorder(), 100.f);
    EXPECT_FLOAT_EQ(e->getDuration(), 1900.f);
    // The emitter is simulated up to the border as play begins: 100 ms are five steps of two
    // particles, so ten are there before any update. Restart returns to this state and not to an
    // empty one.
    e->play();
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 10u);
    e->restart();
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 10u);

    e->setLoop(true);
    EXPECT_TRUE(e->getLoop());
    e->setLoop(false);
    EXPECT_FALSE(e->getLoop());

    // The end of a short emitter is reported once, and it stops playing.
    ParticleEmitterInterface* s = create("short");
    ASSERT_NE(s, nullptr);
    Listener listener;
    // The listener is handed over by address, so it has to live as long as the emitter may report
    // to it.
    s->setListener(&listener);
    s->play();
    // 400 ms go well past the 100 ms interval and the 50 ms life. The updates after the end are
    // there to show that the stop isn't reported again.
    for (int i = 0; i != 20; ++i)
    {
        s->update(20.f);
    }
    EXPECT_EQ(listener.stopped, 1);
    EXPECT_FALSE(s->update(20.f));
    EXPECT_FALSE(flush(s)); // outside its interval once ended

    // Looping goes on until interrupted; then the emission stops and the end comes.
    s->setLoop(true);
    s->play();
    // 2000 ms are twenty times the interval, and yet the listener's count must stay at one while
    // the emitter loops.
    for (int i = 0; i != 100; ++i)
    {
        ASSERT_TRUE(s->update(20.f));
    }
    EXPECT_EQ(listener.stopped, 1);
    s->interrupt();
    EXPECT_FALSE(s->getLoop());
    s->interrupt(); // already interrupted: nothing more
    // 200 ms are enough for what remains of the interval and for the last particles to die. The
    // count rises by one only, although interrupt was called twice.
    for (int i = 0; i != 10; ++i)
    {
        s->update(20.f);
    }
    EXPECT_EQ(listener.stopped, 2);

    m_container->releaseEmitter(e);
    m_container->releaseEmitter(s);
}

// Two emitters of one prototype share seed 5, so they differ only in how they reach 220 ms: the
// reference in eleven updates, the other by a jump to 210 ms and the rest by updates. At 80 a
// second a step gives 1.6 particles, so the jump must also carry the unfinished fraction and the
// random state over exactly.
TEST_F(ParticleSystemTest, PlayFromPositionMatchesPlayingThere)
{
    ASSERT_TRUE(open(std::string(Atlases) +
                     "emitter e\n step 20\n interval 0 2000\n seed 5\n type\n  rate 80\n"
                     "  max 500\n  life 700 200\n  speed 60 30\n  direction 0 360\n end\nend\n"));
    ParticleEmitterInterface* e = create("e");
    ParticleEmitterInterface* reference = create("e");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(reference, nullptr);
    reference->play();
    for (int i = 0; i != 11; ++i)
    {
        reference->update(20.f);
    }
    ASSERT_TRUE(flush(reference));
    std::vector<ParticleVertices> expected = flushed();
    ASSERT_FALSE(expected.empty());

    e->play();
    e->playFromPosition(210.f); // ten steps, 10 ms left over
    EXPECT_FALSE(e->update(5.f));
    EXPECT_TRUE(e->update(5.f)); // the eleventh step, not a second run through the first 210 ms
    ASSERT_TRUE(flush(e));
    EXPECT_TRUE(sameVertices(flushed(), expected));

    m_container->releaseEmitter(e);
    m_container->releaseEmitter(reference);
}

// Each refused value must leave one log line and no change in state, which is checked through the
// carried time, the particle count and the border.
TEST_F(ParticleSystemTest, TimesThatCannotBeSimulatedAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(open(std::string(Atlases) + steady("e")));
    ParticleEmitterInterface* e = create("e");
    ASSERT_NE(e, nullptr);
    e->play();
    ASSERT_TRUE(e->update(20.f));
    ASSERT_FALSE(e->update(10.f)) << "half a step carried";
    Tests::CaptureLogger& log = m_kernel.logger();

    // Steps that are no time, or more than any frame or start position asks for, leave the carried half
    // step as it was: the next 10 ms complete it.
    const float steps[] = {std::nanf(""), INFINITY, -20.f, 1e30f};
    for (float step : steps)
    {
        EXPECT_FALSE(e->update(step)) << step;
    }
    EXPECT_EQ(log.countContaining("AstralaxEmitter::update e invalid time step"), 4u);
    // If a refused step had touched the carried 10 ms, this update would not complete a step. Two
    // particles from the first step and two from this one make four.
    EXPECT_TRUE(e->update(10.f));
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 4u);

    // A position that cannot be reached leaves the emitter where it is.
    const float positions[] = {std::nanf(""), INFINITY, 1e30f};
    for (float position : positions)
    {
        e->playFromPosition(position);
    }
    EXPECT_EQ(log.countContaining("AstralaxEmitter::playFromPosition e invalid position"), 3u);
    ASSERT_TRUE(flush(e));
    EXPECT_EQ(m_flush.particleCount, 4u);

    // A border that is no whole number of milliseconds is not taken.
    e->setLeftBorder(std::nanf(""));
    e->setLeftBorder(1e30f);
    EXPECT_EQ(log.countContaining("AstralaxEmitter::setLeftBorder e invalid border"), 2u);
    EXPECT_FLOAT_EQ(e->getLeftBorder(), 0.f);

    m_container->releaseEmitter(e);
}

TEST_F(ParticleSystemTest, FlushedQuadsLieInTheBoundingBoxWithTheFrameAndColour)
{
    // Steps of 50 ms divide the 100 ms samples of the bounding box.
    ASSERT_TRUE(open(std::string(Atlases) + R"(
emitter e
  step 50
  interval 0 1000
  type
    frame 1
    rate 40
    max 100
    life 400 0
    speed 200 50
    direction 0 360
    size 12
    color ff20c040
  end
  type
    atlas 1
    intense 1
    rate 20
    max 100
    life 1000 0
    speed 30
    direction 90 0
    gravity 0 100
    size 6
    color 80ffffff
  end
end
)"));
    ParticleEmitterInterface* e = create("e");
    ASSERT_NE(e, nullptr);
    gx::box2f box;
    e->getBoundingBox(box);
    EXPECT_LE(box.minimum.x, 0.f); // the origin is always inside
    EXPECT_GT(box.maximum.x, 50.f);
    EXPECT_GT(box.maximum.y, 50.f);

    e->play();
    // In a step of 50 ms, 40 a second gives two particles and 20 a second gives one, so both lists
    // have particles by now and two meshes are expected.
    e->update(350.f); // seven steps: the same state as the sample at 300 ms plus one step
    ASSERT_TRUE(flush(e));
    ASSERT_EQ(m_flush.meshCount, 2u);
    ASSERT_GT(m_flush.particleCount, 5u);
    // The meshes are neighbouring ranges of one vertex array: the second begins where the first
    // ends, and together they cover every particle written. The loop below relies on this to tell
    // by index which type a quad belongs to.
    EXPECT_EQ(m_meshes[0].begin, 0u);
    EXPECT_EQ(m_meshes[0].texture, 0);
    EXPECT_FALSE(m_meshes[0].intense);
    EXPECT_EQ(m_meshes[1].begin, m_meshes[0].size);
    EXPECT_EQ(m_meshes[1].texture, 1);
    EXPECT_TRUE(m_meshes[1].intense);
    EXPECT_EQ(m_meshes[0].size + m_meshes[1].size, m_flush.particleCount);

    for (uint32_t index = 0; index != m_flush.particleCount; ++index)
    {
        const ParticleVertices& p = m_vertices[index];
        bool first = index < m_meshes[0].size;
        for (int corner = 0; corner != 4; ++corner)
        {
            EXPECT_GE(p.v[corner].x, box.minimum.x);
            EXPECT_LE(p.v[corner].x, box.maximum.x);
            EXPECT_GE(p.v[corner].y, box.minimum.y);
            EXPECT_LE(p.v[corner].y, box.maximum.y);
            EXPECT_EQ(p.v[corner].z, 0.f);
        }
        EXPECT_EQ(p.color, first ? 0xff20c040u : 0x80ffffffu);
        // Frame 1 starts at x 16 and is 32 by 16 in a 64 by 64 atlas: 16 / 64 = 0.25, 48 / 64 =
        // 0.75 and 16 / 64 = 0.25. The second atlas has one frame covering the whole image, hence
        // 0 to 1. Corners run around the quad, so 0 and 2 are opposite.
        const gx::vec2f uv0 = first ? gx::vec2f(0.25f, 0.f) : gx::vec2f(0.f, 0.f);
        const gx::vec2f uv2 = first ? gx::vec2f(0.75f, 0.25f) : gx::vec2f(1.f, 1.f);
        EXPECT_EQ(p.uv[0], uv0);
        EXPECT_EQ(p.uv[1], gx::vec2f(uv2.x, uv0.y));
        EXPECT_EQ(p.uv[2], uv2);
        EXPECT_EQ(p.uv[3], gx::vec2f(uv0.x, uv2.y));
    }
    m_container->releaseEmitter(e);
}

// The rates fill the lists in a single step: 100000 a second for 20 ms is 2000 particles, and
// 15000 a second is 300 for each type of "split". The limits below are chosen around these
// numbers.
TEST_F(ParticleSystemTest, FlushFillsUpToTheLimitInDrawOrder)
{
    ASSERT_TRUE(open(std::string(Atlases) + R"(
emitter full
  step 20
  type
    rate 100000
    max 2000
    life 100000
  end
end
emitter split
  step 20
  type
    rate 15000
    max 300
    life 100000
  end
  type
    atlas 1
    rate 15000
    max 300
    life 100000
  end
end
)"));
    ParticleEmitterInterface* full = create("full");
    ParticleEmitterInterface* split = create("split");
    ASSERT_NE(full, nullptr);
    ASSERT_NE(split, nullptr);
    full->play();
    full->update(20.f);
    split->play();
    split->update(20.f);

    // Exactly the limit: all 2000 particles, no line.
    m_kernel.logger().clear();
    EXPECT_TRUE(flush(full, MaxParticleFlush));
    EXPECT_EQ(m_flush.meshCount, 1u);
    EXPECT_EQ(m_flush.particleCount, 2000u);
    // Below it the first particles of the list are written.
    const std::vector<ParticleVertices> all = flushed();
    EXPECT_TRUE(flush(full, 1500));
    EXPECT_EQ(m_flush.particleCount, 1500u);
    EXPECT_TRUE(sameVertices(flushed(), std::vector<ParticleVertices>(all.begin(), all.begin() + 1500)));

    // The later list loses its particles first: the whole first list, the rest of the room to the second.
    EXPECT_TRUE(flush(split, 500));
    EXPECT_EQ(m_flush.meshCount, 2u);
    EXPECT_EQ(m_flush.particleCount, 500u);
    EXPECT_EQ(m_meshes[0].size, 300u);
    EXPECT_EQ(m_meshes[1].begin, 300u);
    EXPECT_EQ(m_meshes[1].size, 200u);
    // The first list fills the room: the second makes no mesh.
    EXPECT_TRUE(flush(split, 300));
    EXPECT_EQ(m_flush.meshCount, 1u);
    EXPECT_TRUE(flush(split, 600));
    EXPECT_EQ(m_flush.particleCount, 600u);

    // One line per emitter and play, whatever the number of flushes that left particles out.
    EXPECT_EQ(m_kernel.logger().countContaining("AstralaxParticleSystem::flushEmitter"), 2u);
    EXPECT_TRUE(
        m_kernel.logger().contains("AstralaxParticleSystem::flushEmitter full draws 1500 particles of 2000"));
    EXPECT_TRUE(
        m_kernel.logger().contains("AstralaxParticleSystem::flushEmitter split draws 500 particles of 600"));
    // A new play allows the line once more, so the second cut of "full" brings its count to two.
    full->play();
    full->update(20.f);
    EXPECT_TRUE(flush(full, 1000));
    EXPECT_EQ(m_kernel.logger().countContaining("AstralaxParticleSystem::flushEmitter full"), 2u);

    // Without an emitter the flush fails and also resets the counts, so no stale result is drawn.
    EXPECT_FALSE(flush(nullptr));
    EXPECT_EQ(m_flush.particleCount, 0u);

    m_container->releaseEmitter(full);
    m_container->releaseEmitter(split);
}

// The second run uses an emitter created after the first was released, so nothing but the seed can
// make them agree. Updates of 16 ms don't divide the 20 ms step, which brings the carried time
// into it: 640 ms are 32 steps. The type varies life, speed, direction, size and spin, so a stray
// random draw would show.
TEST_F(ParticleSystemTest, SameSeedSameFlush)
{
    ASSERT_TRUE(open(std::string(Atlases) + R"(
emitter e
  step 20
  seed 77
  shape circle 30
  type
    rate 500
    max 1000
    life 600 300
    speed 150 80
    direction 270 90
    gravity 0 300
    size 10 2
    spin 120 60
    color ffffffff 00ff8000
  end
end
)"));
    std::vector<ParticleVertices> runs[2];
    for (std::vector<ParticleVertices>& run : runs)
    {
        ParticleEmitterInterface* e = create("e");
        ASSERT_NE(e, nullptr);
        e->play();
        for (int i = 0; i != 40; ++i)
        {
            e->update(16.f);
        }
        ASSERT_TRUE(flush(e));
        run = flushed();
        m_container->releaseEmitter(e);
    }
    EXPECT_GT(runs[0].size(), 100u);
    EXPECT_TRUE(sameVertices(runs[0], runs[1]));
}

// With max 1 each type has a single particle, born in the first 20 ms. The remaining 200 ms move
// them 100 * 0.2 = 20 and 50 * 0.2 = 10, and the quarter turn puts that distance on y instead of
// x.
TEST_F(ParticleSystemTest, AngleTurnsEveryTypeAndTheEmitter)
{
    ASSERT_TRUE(open(std::string(Atlases) + R"(
emitter e
  step 20
  type
    rate 100
    max 1
    speed 100
    life 100000
  end
  type
    rate 100
    max 1
    speed 50
    life 100000
  end
end
)"));
    ParticleEmitterInterface* e = create("e");
    ASSERT_NE(e, nullptr);
    e->setAngle(3.14159265f / 2.f);
    e->play();
    e->update(220.f); // born in the first step, 200 ms of flight
    ASSERT_TRUE(flush(e));
    ASSERT_EQ(m_flush.particleCount, 2u);
    const float travelled[2] = {20.f, 10.f};
    for (int i = 0; i != 2; ++i)
    {
        // The middle of two opposite corners is the centre of the quad, whatever its size.
        float cx = (m_vertices[i].v[0].x + m_vertices[i].v[2].x) / 2.f;
        float cy = (m_vertices[i].v[0].y + m_vertices[i].v[2].y) / 2.f;
        EXPECT_NEAR(cx, 0.f, 1e-3);
        EXPECT_NEAR(cy, travelled[i], 1e-3);
    }
    m_container->releaseEmitter(e);
}

// A missing image is accepted only with a size of zero, and a missing model only with a count of
// zero. Three points on one line are refused because the triangle has no area.
TEST_F(ParticleSystemTest, ImageAndModelChanges)
{
    ASSERT_TRUE(open(std::string(Atlases) + steady("e")));
    ParticleEmitterInterface* e = create("e");
    ASSERT_NE(e, nullptr);
    std::vector<unsigned char> mask(16, 0);
    mask[5] = 1;
    EXPECT_TRUE(e->changeEmitterImage(4, 4, mask.data(), 1));
    EXPECT_FALSE(e->changeEmitterImage(4, 4, nullptr, 1));
    EXPECT_TRUE(e->changeEmitterImage(0, 0, nullptr, 1));
    const gx::vec2f triangle[3] = {gx::vec2f(0.f, 0.f), gx::vec2f(5.f, 0.f), gx::vec2f(0.f, 5.f)};
    EXPECT_TRUE(e->changeEmitterModel(triangle, 1));
    const gx::vec2f line[3] = {gx::vec2f(0.f, 0.f), gx::vec2f(5.f, 0.f), gx::vec2f(10.f, 0.f)};
    EXPECT_FALSE(e->changeEmitterModel(line, 1));
    EXPECT_TRUE(e->changeEmitterModel(nullptr, 0));
    e->setRandomMode(true);
    EXPECT_TRUE(e->getRandomMode());
    m_container->releaseEmitter(e);
}

// With a single copy, the second create can only return the emitter just released. stop zeroed its
// emission, so two particles after one step show that it emits again and that none of the first
// user's particles remain.
TEST_F(ParticleSystemTest, ReleasedSpareEmitsAgainForItsNextUser)
{
    ASSERT_TRUE(open(std::string(Atlases) + steady("one[1]")));
    ParticleEmitterInterface* first = create("one");
    ASSERT_NE(first, nullptr);
    first->play();
    first->update(20.f);
    first->stop();
    m_container->releaseEmitter(first);

    ParticleEmitterInterface* second = create("one");
    ASSERT_NE(second, nullptr);
    second->play();
    second->update(20.f);
    ASSERT_TRUE(flush(second));
    EXPECT_EQ(m_flush.particleCount, 2u);
    m_container->releaseEmitter(second);
}

// The file with 20 types opens and its prototype loads; only creation is refused. The count of one
// shows that the prototype alone is left.
TEST_F(ParticleSystemTest, MoreThanNineteenTypesCannotBeCreated)
{
    std::string types;
    for (int i = 0; i != 20; ++i)
    {
        types += " type\n end\n";
    }
    ASSERT_TRUE(open(std::string(Atlases) + "emitter wide\n" + types + "end\n"));
    EXPECT_EQ(create("wide"), nullptr);
    EXPECT_EQ(MagicTesting_GetLoadedEmitterCount(), 1); // the duplicate went back
}
