// Sound emitters made by the node prototypes, playing sound resources of a real pack (Ogg Vorbis files by
// sox) through the real sound service: on OpenAL Soft's null back-end for the play states and the handler
// calls of real scripts, on the recording sound system where what the sound system was asked is the point.

#include "Movie/SoundEmitterKernel.h"
#include "Services/RecordingSoundSystem.h"
#include "System/OALSoundSystem/OALTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Ostrel::Tests
{
namespace
{
::testing::Environment* const s_nullEnvironment = ::testing::AddGlobalTestEnvironment(new OALNullEnvironment);

// Two sounds of 300 and 400 ms at their default volumes, and a third of 400 ms at the first one's.
const std::vector<std::string> Sounds = {
    soundRecord("short", "short.ogg", "\"DefaultVolume\": 0.5"),
    soundRecord("other", "other.ogg", "\"DefaultVolume\": 0.8"),
    soundRecord("same", "other.ogg", "\"DefaultVolume\": 0.5"),
    soundRecord("missing", "missing.ogg"),
    "{\"record\": \"Meta_ResourcePlaylist\", \"Name\": \"list\", \"Type\": \"ResourcePlaylist\"}",
};

class SoundEmitterTestBase : public ::testing::Test
{
protected:
    void load()
    {
        kernel.tone("short.ogg", 0.3);
        kernel.tone("other.ogg", 0.4);
        ASSERT_TRUE(kernel.loadResources(Sounds));
        kernel.logger().clear();
    }

    SoundServiceInterface* sound() const { return kernel.soundService(); }

    // The emitter `e` of `__main__`, its "onSoundEnd" writing (play id, ended) into `heard`.
    SoundEmitter* listened(const char* resource)
    {
        SoundEmitter* node = kernel.emitter("e", resource);
        kernel.give("e", node);
        EXPECT_TRUE(
            kernel.run("e.setEventListener(onSoundEnd=lambda node, id, ended: heard.append((id, ended)))"))
            << kernel.errors();
        return node;
    }
    std::string heard() const { return kernel.eval("heard"); }

    SoundEmitterKernel kernel;
};

class SoundEmitterTest : public SoundEmitterTestBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kernel.createOpenALSoundService()) << kernel.errors();
        load();
    }
};

class SoundEmitterRecordingTest : public SoundEmitterTestBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kernel.createSoundService(&m_system));
        load();
    }

    void TearDown() override
    {
        kernel.destroySoundService();
        EXPECT_EQ(m_system.liveBuffers(), 0u);
        EXPECT_EQ(m_system.liveSources(), 0u);
    }

    RecordingSoundSystem m_system;
};
} // namespace

TEST_F(SoundEmitterTest, PlayNeedsAnActiveNodeAndIsRefusedWhilePlaying)
{
    SoundEmitter* node = listened("short");
    ASSERT_TRUE(node->compile()) << kernel.errors();
    EXPECT_EQ(node->play(0.f), 0u) << "an inactive node starts nothing";
    EXPECT_FALSE(node->isPlay());
    kernel.frame(400.f);
    EXPECT_EQ(heard(), "[]");

    ASSERT_TRUE(node->activate());
    EXPECT_EQ(node->play(0.f), 1u);
    kernel.frame(200.f);
    EXPECT_EQ(node->play(0.f), 0u) << "a playing emitter does not start again";
    EXPECT_TRUE(node->isPlay());
    // The first run goes on and ends at its own time: 300 ms after it started.
    kernel.frame(100.f);
    EXPECT_EQ(heard(), "[(1, True)]");
    EXPECT_FALSE(node->isPlay());
}

TEST_F(SoundEmitterTest, TheNaturalEndAndAStopEachGiveOneEndEvent)
{
    SoundEmitter* node = listened("short");
    ASSERT_TRUE(node->activate()) << kernel.errors();
    ASSERT_EQ(node->play(0.f), 1u);
    for (int frame = 0; frame != 6; ++frame)
    {
        kernel.frame(100.f);
    }
    EXPECT_EQ(heard(), "[(1, True)]");
    EXPECT_FALSE(node->isPlay());

    ASSERT_EQ(node->play(0.f), 2u);
    kernel.frame(100.f);
    EXPECT_TRUE(node->stop());
    EXPECT_EQ(heard(), "[(1, True), (2, False)]");
    // The service's notice of the stop, at its next update, finds the run over.
    for (int frame = 0; frame != 4; ++frame)
    {
        kernel.frame(100.f);
    }
    EXPECT_EQ(heard(), "[(1, True), (2, False)]");
    EXPECT_FALSE(node->stop());
    EXPECT_EQ(kernel.errors(), "");
}

TEST_F(SoundEmitterTest, ASoundThatEndsByItselfEndsTheRunWithoutAHandler)
{
    SoundEmitter* node = kernel.emitter("quiet", "short");
    ASSERT_TRUE(node->activate()) << kernel.errors();
    ASSERT_EQ(node->play(0.f), 1u);
    kernel.frame(300.f);
    EXPECT_FALSE(node->isPlay());
    EXPECT_EQ(node->play(0.f), 2u) << "the next play starts a new run";
}

TEST_F(SoundEmitterTest, ARunWhoseSourceGoesEndsAsAStop)
{
    // The source goes under a playing run when the node compiles again on another sound, or is released.
    struct Row
    {
        const char* path;
        void (*takeSource)(SoundEmitterKernel&, SoundEmitter*);
    };
    const Row rows[] = {
        {"another resource",
         [](SoundEmitterKernel& k, SoundEmitter* e) { e->setResourceSound(k.sound("other")); }},
        {"release", [](SoundEmitterKernel&, SoundEmitter* e) { e->release(); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        ASSERT_TRUE(kernel.run("heard.clear()")) << kernel.errors();
        SoundEmitter* node = listened("short");
        ASSERT_TRUE(node->activate()) << kernel.errors();
        ASSERT_EQ(node->play(0.f), 1u);
        kernel.frame(100.f);
        const uint32_t lost = node->getSourceId();
        row.takeSource(kernel, node);
        EXPECT_FALSE(sound()->validSoundSource(lost));
        EXPECT_EQ(heard(), "[(1, False)]") << "told as a stop, once";
        EXPECT_FALSE(node->isPlay());

        // The next play starts a new run on the node's new source, which ends at its own time.
        ASSERT_TRUE(node->activate()) << kernel.errors();
        EXPECT_EQ(node->play(0.f), 2u);
        for (int frame = 0; frame != 5; ++frame)
        {
            kernel.frame(100.f);
        }
        EXPECT_EQ(heard(), "[(1, False), (2, True)]");
        EXPECT_FALSE(node->isPlay());
        EXPECT_EQ(kernel.errors(), "");
        kernel.destroyNodes();
    }
}

TEST_F(SoundEmitterTest, SeekingPastTheLengthLandsAtTheLength)
{
    SoundEmitter* node = kernel.emitter("e", "short");
    ASSERT_TRUE(node->activate()) << kernel.errors();
    const uint32_t id = node->getSourceId();
    const float length = sound()->getLengthMs(id);
    EXPECT_NEAR(length, 300.f, 1.f);
    node->setTiming(120.f);
    EXPECT_NEAR(sound()->getPosMs(id), 120.f, 0.5f);
    node->setTiming(10000.f);
    EXPECT_EQ(sound()->getPosMs(id), length);
    EXPECT_EQ(kernel.errors(), "");
}

TEST_F(SoundEmitterTest, AnotherResourceGivesANewBufferSourceAndDefaultVolume)
{
    SoundEmitter* node = kernel.emitter("e", "short");
    EXPECT_EQ(node->getVolume(), 1.f) << "before the first compile";
    ASSERT_TRUE(node->compile()) << kernel.errors();
    const uint32_t first = node->getSourceId();
    ResourceSound* shortSound = kernel.sound("short");
    EXPECT_EQ(shortSound->countReference(), 1);
    EXPECT_EQ(node->getVolume(), 0.5f);

    node->setResourceSound(kernel.sound("other"));
    const uint32_t second = node->getSourceId();
    EXPECT_EQ(second, first + 1);
    EXPECT_FALSE(sound()->validSoundSource(first));
    EXPECT_NEAR(sound()->getLengthMs(second), 400.f, 1.f) << "a buffer of the new file";
    EXPECT_EQ(node->getVolume(), 0.8f);
    EXPECT_EQ(sound()->getVolume(second), 0.8f);
    EXPECT_EQ(shortSound->countReference(), 0);
    EXPECT_EQ(kernel.sound("other")->countReference(), 1);

    // A resource of the volume the node holds already: the new source hears it all the same.
    node->setVolume(0.5f);
    node->setResourceSound(kernel.sound("same"));
    EXPECT_EQ(sound()->getVolume(node->getSourceId()), 0.5f);

    // The same resource again changes nothing.
    const uint32_t third = node->getSourceId();
    node->setResourceSound(kernel.sound("same"));
    EXPECT_EQ(node->getSourceId(), third);
}

TEST_F(SoundEmitterTest, TheScriptClassSetsVolumeAndLoop)
{
    SoundEmitter* node = kernel.emitter("e", "short");
    ASSERT_TRUE(node->compile()) << kernel.errors();
    kernel.give("e", node);
    ASSERT_TRUE(kernel.run("check(type(e).__name__ == 'SoundEmitter')\n"
                           "check(isinstance(e, Ostrel.Node) and isinstance(e, Ostrel.Animatable))\n"
                           "e.setVolume(0.25)\n"
                           "check(e.getVolume() == 0.25)\n"
                           "check(not e.isLooping())\n"
                           "e.setLoop(True)\n"
                           "check(e.isLooping() and e.getLoop())\n"))
        << kernel.errors();
    EXPECT_EQ(sound()->getVolume(node->getSourceId()), 0.25f);
    EXPECT_TRUE(sound()->getLoop(node->getSourceId()));
}

TEST_F(SoundEmitterTest, ScriptsSetAndGetTheSoundResourceByName)
{
    SoundEmitter* node = kernel.emitter("e", nullptr);
    kernel.give("e", node);
    kernel.logger().clear();
    ASSERT_TRUE(kernel.run("check(e.getResourceSound() == '')")) << kernel.errors();
    EXPECT_EQ(kernel.linesAt(LM_WARNING),
              std::vector<std::string>{"SoundEmitter_getResource e resource is null\n"});

    ASSERT_TRUE(kernel.run("e.setResourceSound('short')\n"
                           "check(e.getResourceSound() == 'short')\n"))
        << kernel.errors();
    EXPECT_EQ(node->getResourceSound(), kernel.sound("short"));
    ASSERT_TRUE(node->compile()) << kernel.errors();
    const uint32_t first = node->getSourceId();
    // By name, the compiled emitter compiles again on the other sound.
    ASSERT_TRUE(kernel.run("e.setResourceSound('other')")) << kernel.errors();
    EXPECT_EQ(node->getSourceId(), first + 1);
    EXPECT_EQ(node->getVolume(), 0.8f);

    // An unknown name, or a resource that is no sound, leaves the emitter as it was.
    for (const char* name : {"nothing", "list"})
    {
        kernel.logger().clear();
        ASSERT_TRUE(kernel.run(std::string("e.setResourceSound('") + name + "')")) << kernel.errors();
        const std::vector<std::string> warnings = kernel.linesAt(LM_WARNING);
        EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                            std::string("SoundEmitter_setResource e not found resource ") + name + "\n"),
                  warnings.end())
            << kernel.textAt(LM_WARNING);
        EXPECT_EQ(node->getResourceSound(), kernel.sound("other")) << name;
        EXPECT_EQ(node->getSourceId(), first + 1) << name;
    }
}

TEST_F(SoundEmitterRecordingTest, CompileMakesAPlainSoundSourceAtTheDefaultVolume)
{
    SoundEmitter* node = kernel.emitter("e", "short");
    ASSERT_TRUE(node->compile()) << kernel.errors();
    RecordingSoundSource* source = m_system.source(1);
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->getHeadMode());
    // Category 0: the sound volume applies, the music and voice volumes do not.
    sound()->setMusicVolume(0.1f);
    sound()->setVoiceVolume(0.1f);
    sound()->setSoundVolume(0.5f);
    EXPECT_FLOAT_EQ(source->getVolume(), 0.25f);

    // A volume within 0.00001 of the current one makes no call: the source keeps what it was given.
    const uint32_t id = node->getSourceId();
    ASSERT_TRUE(sound()->setVolume(id, 0.3f));
    node->setVolume(0.500001f);
    EXPECT_EQ(sound()->getVolume(id), 0.3f);
    node->setVolume(0.7f);
    EXPECT_EQ(sound()->getVolume(id), 0.7f);
}

TEST_F(SoundEmitterRecordingTest, AFailedCompileGivesBackWhatItTook)
{
    struct Row
    {
        const char* resource;
        bool failSources;
        const char* line;
    };
    const Row rows[] = {
        {"missing", false, "SoundEmitter::_compile: 'e' sound buffer not create"},
        {"short", true, "SoundEmitter::_compile: sound emitter 'e' not compiled"},
        {nullptr, false, "SoundEmitter::_compile: 'e' resource is null"},
    };
    for (const Row& row : rows)
    {
        m_system.setFailSources(row.failSources);
        SoundEmitter* node = kernel.emitter("e", row.resource);
        kernel.logger().clear();
        EXPECT_FALSE(node->compile());
        EXPECT_NE(kernel.errors().find(row.line), std::string::npos) << kernel.errors();
        EXPECT_EQ(node->getSourceId(), 0u);
        if (row.resource != nullptr)
        {
            EXPECT_EQ(kernel.sound(row.resource)->countReference(), 0) << row.resource;
        }
        EXPECT_EQ(m_system.liveBuffers(), 0u) << (row.resource != nullptr ? row.resource : "none");
        node->destroy();
    }
    m_system.setFailSources(false);
}
} // namespace Ostrel::Tests
