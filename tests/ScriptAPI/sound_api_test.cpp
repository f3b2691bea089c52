// The sound, voice and music functions from real scripts, over the real resource manager, codecs, sound
// service and music amplifier with sound resources of a real pack (Ogg Vorbis tones by sox, resource files
// by tools/make_metadata.py): on the recording sound system where what was made and freed is the point, on
// OpenAL Soft's null back-end for streamed sounds.

#include "ScriptAPI/SoundApiKernel.h"
#include "Services/RecordingSoundSystem.h"
#include "System/OALSoundSystem/OALTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace Ostrel::Tests
{
namespace
{
::testing::Environment* const s_nullEnvironment = ::testing::AddGlobalTestEnvironment(new OALNullEnvironment);

// Adjacent literals with no comma between them join into one record, so the list holds five. SetUp
// makes only tone.ogg and long.ogg; missing.ogg has a record but no file, and the picture and the
// list are there as resources of the wrong class for the sound functions.
const std::vector<std::string> Resources = {
    soundRecord("tone", "tone.ogg", "\"DefaultVolume\": 0.5"),
    soundRecord("long", "long.ogg", "\"IsStreamable\": true"),
    soundRecord("missing", "missing.ogg"),
    "{\"record\": \"Meta_ResourceImageDefault\", \"Name\": \"picture\", \"Type\": \"ResourceImageDefault\","
    " \"FilePath\": \"picture.png\"}",
    "{\"record\": \"Meta_ResourcePlaylist\", \"Name\": \"list\", \"Type\": \"ResourcePlaylist\","
    " \"Tracks\": [{\"Track\": [{\"FilePath\": \"tone.ogg\"}, {\"FilePath\": \"long.ogg\"}]}]}",
};

// The sound API over the recording sound system: a tone of 200 ms at default volume 0.5, a streamed one
// of 2 s, a sound whose file is missing, an image and a playlist of the two tones.
class SoundApi : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test's body from running. Each step leans on the one
    // before: the kernel must be open before tones are written through it, and the records name
    // those tones.
    void SetUp() override
    {
        ASSERT_TRUE(kernel.open(&system)) << kernel.errors();
        kernel.tone("tone.ogg", 0.2);
        kernel.tone("long.ogg", 2.0);
        ASSERT_TRUE(kernel.loadResources(Resources)) << kernel.errors();
        // The script function heard keeps the ids it is called with, so calls shows both how often
        // a callback came and for which sound.
        ASSERT_TRUE(kernel.run("import sys\ncalls = []\ndef heard(id):\n    calls.append(id)\n"))
            << kernel.errors();
        // Log and journal are emptied last, so that a test can compare the whole text with what
        // its own calls did, with nothing left from the loading.
        kernel.logger().clear();
        system.clearJournal();
    }

    ResourceSound* tone() const { return kernel.sound("tone"); }
    // Gives the call's answer as a number, with 0 for a refused play. An answer that does not
    // begin with a number makes std::stoul throw, which fails the test.
    uint32_t id(const std::string& call) { return static_cast<uint32_t>(std::stoul(kernel.eval(call))); }

    // Declared before the kernel and so destroyed after it: the kernel is opened on a pointer to
    // this system and must not outlive it.
    RecordingSoundSystem system;
    SoundApiKernel kernel;
};
} // namespace

TEST_F(SoundApi, APlayOnceFreesEverythingWhenItEnds)
{
    // With None for the callback, the clean-up has to run by itself, without a script function to
    // trigger it.
    const uint32_t played = id("Ostrel.soundPlay('tone', False, None)");
    ASSERT_NE(played, 0u) << kernel.errors();
    SoundServiceInterface* sound = kernel.soundService();
    EXPECT_TRUE(sound->validSoundSource(played));
    // The playing sound holds one reference on its resource and one buffer; both must be back at
    // zero after the end.
    EXPECT_EQ(tone()->countReference(), 1);
    EXPECT_EQ(system.liveBuffers(), 1u);
    // The 0.2 s tone appears as a buffer of 200 ms, followed by a single play and nothing else.
    EXPECT_EQ(system.journalText(), "buffer 200 play");
    // Head mode, the category's and the resource's volumes.
    EXPECT_TRUE(system.source(1)->getHeadMode());
    // The 0.5 is the record's DefaultVolume; the script call itself gives no volume.
    EXPECT_FLOAT_EQ(sound->getVolume(played), 0.5f);
    EXPECT_FALSE(sound->getLoop(played));
    // Three frames of 50 ms make 150 ms, still short of the tone's 200 ms, so the id must be
    // valid.
    kernel.frames(3, 50.f);
    EXPECT_TRUE(sound->validSoundSource(played));
    // Two more frames bring the time to 250 ms, past the end, and the source, its buffer and the
    // resource's reference go without any stop from the script.
    kernel.frames(2, 50.f);
    EXPECT_FALSE(sound->validSoundSource(played));
    EXPECT_EQ(system.liveSources(), 0u);
    EXPECT_EQ(system.liveBuffers(), 0u);
    EXPECT_EQ(tone()->countReference(), 0);
    EXPECT_EQ(kernel.playing(), 0u);
    EXPECT_EQ(kernel.errors(), "");
}

TEST_F(SoundApi, ALoopingSoundCallsBackOnceWithItsIdOnlyAfterItsStop)
{
    const uint32_t played = id("Ostrel.soundPlay('tone', True, heard)");
    ASSERT_NE(played, 0u) << kernel.errors();
    EXPECT_TRUE(kernel.soundService()->getLoop(played));
    // 20 frames of 50 ms are 1000 ms, five lengths of the tone: a loop that passes its end must
    // not be taken for a finished sound.
    kernel.frames(20, 50.f);
    EXPECT_EQ(kernel.eval("calls"), "[]");
    // The stop only marks the end for the callback's purposes: calls is still empty right after
    // it, and the id arrives during the frames that follow.
    ASSERT_TRUE(kernel.run("Ostrel.soundStop(" + std::to_string(played) + ")"));
    EXPECT_EQ(kernel.eval("calls"), "[]") << "told at the next update";
    // Five frames where one could do, so that a second call for the same stop would show up as a
    // second id in the list.
    kernel.frames(5, 50.f);
    EXPECT_EQ(kernel.eval("calls"), "[" + std::to_string(played) + "]");
    EXPECT_EQ(system.liveBuffers(), 0u);
    EXPECT_EQ(tone()->countReference(), 0);
    // The id is unknown from then on.
    kernel.logger().clear();
    // The script statement still succeeds on an id that is gone; the failure is seen in the log
    // alone, not as a Python exception.
    ASSERT_TRUE(kernel.run("Ostrel.soundStop(" + std::to_string(played) + ")"));
    EXPECT_NE(kernel.errors().find("not found emitter id"), std::string::npos) << kernel.errors();
}

TEST_F(SoundApi, AVoicePlaysInTheVoiceCategoryAndVoiceStopStopsAnyId)
{
    // Both play the same resource in a loop, so neither ends during the test and only the category
    // can make their volumes differ.
    const uint32_t sound = id("Ostrel.soundPlay('tone', True, heard)");
    const uint32_t voice = id("Ostrel.voicePlay('tone', True, heard)");
    ASSERT_NE(sound, 0u);
    ASSERT_NE(voice, 0u);
    ASSERT_TRUE(kernel.run("Ostrel.voiceSetVolume(0.5)"));
    EXPECT_EQ(kernel.eval("Ostrel.voiceGetVolume()"), "0.5");
    // The source's own volume times the category's: only the voice source is halved.
    EXPECT_FLOAT_EQ(system.source(1)->getVolume(), 0.5f);
    // The voice source has 0.5 from the record × 0.5 from the voice category = 0.25, while source
    // 1 stays at 0.5.
    EXPECT_FLOAT_EQ(system.source(2)->getVolume(), 0.25f);
    ASSERT_TRUE(kernel.run("Ostrel.soundSetVolume(0.5)"));
    // Now the sound category's 0.5 brings source 1 to 0.5 × 0.5 = 0.25; the voice source must stay
    // at 0.25 and not fall to 0.125.
    EXPECT_FLOAT_EQ(system.source(1)->getVolume(), 0.25f);
    EXPECT_FLOAT_EQ(system.source(2)->getVolume(), 0.25f);
    // voiceStop stops the soundPlay id too.
    ASSERT_TRUE(kernel.run("Ostrel.voiceStop(" + std::to_string(sound) + ")"));
    kernel.frame(10.f);
    EXPECT_EQ(kernel.eval("calls"), "[" + std::to_string(sound) + "]");
    // The other way round: soundStop ends an id that came from voicePlay, and the ids stand in
    // calls in the order of the stops.
    ASSERT_TRUE(kernel.run("Ostrel.soundStop(" + std::to_string(voice) + ")"));
    kernel.frame(10.f);
    EXPECT_EQ(kernel.eval("calls"), "[" + std::to_string(sound) + ", " + std::to_string(voice) + "]");
}

TEST_F(SoundApi, WhatCannotPlayAnswersZeroWithOneLineAndKeepsNothing)
{
    // Each case pairs a script call with a part of the error line it must leave. The first three
    // fail at the look-up of the resource, the last two only when the position is set on a sound
    // already found.
    const struct
    {
        const char* call;
        const char* line;
    } cases[] = {
        {"Ostrel.soundPlay('nothing', False, heard)", "soundPlay: can't get resource 'nothing'"},
        {"Ostrel.voicePlay('picture', False, heard)", "voicePlay: can't get resource 'picture'"},
        {"Ostrel.soundPlayFromPosition('nothing', 10.0, False, heard)",
         "soundPlayFromPosition: can't get resource 'nothing'"},
        // The position past the sound's end.
        {"Ostrel.soundPlayFromPosition('tone', 5000.0, False, heard)",
         "soundPlayFromPosition: set pos 'tone' '5000.000000'"},
        {"Ostrel.soundPlayFromPosition('tone', -1.0, False, heard)",
         "soundPlayFromPosition: set pos 'tone' '-1.000000'"},
    };
    // The count of references to the script function before any refused call. Finding the same
    // number after each case shows that a refused play did not keep its callback.
    const std::string before = kernel.eval("sys.getrefcount(heard)");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        kernel.logger().clear();
        EXPECT_EQ(kernel.eval(c.call), "0");
        const std::vector<std::string> lines = kernel.linesAt(LM_ERROR);
        ASSERT_FALSE(lines.empty());
        // The last line is the one compared, since a refused position may be preceded by other
        // error lines.
        EXPECT_NE(lines.back().find(c.line), std::string::npos) << kernel.errors();
        // Where the look-up itself fails, exactly one error line is allowed; the position cases
        // are left out of this check.
        if (std::string(c.call).find("nothing") != std::string::npos ||
            std::string(c.call).find("picture") != std::string::npos)
        {
            EXPECT_EQ(lines.size(), 1u) << kernel.errors();
        }
        EXPECT_EQ(system.liveSources(), 0u);
        EXPECT_EQ(system.liveBuffers(), 0u);
        EXPECT_EQ(tone()->countReference(), 0);
        EXPECT_EQ(kernel.playing(), 0u);
        EXPECT_EQ(kernel.eval("sys.getrefcount(heard)"), before);
    }
    // A sound whose file is missing: its buffer is refused.
    kernel.logger().clear();
    EXPECT_EQ(kernel.eval("Ostrel.soundPlay('missing', False, None)"), "0");
    EXPECT_NE(kernel.errors().find("soundPlay: can't get resource 'missing'"), std::string::npos);
    // The refused buffer must not leave a reference on the resource, although the resource itself
    // was found by its name.
    EXPECT_EQ(kernel.sound("missing")->countReference(), 0);
    // 500 ms of frames give a callback left over from one of the refused plays the time to arrive;
    // none may.
    kernel.frames(10, 50.f);
    EXPECT_EQ(kernel.eval("calls"), "[]");
}

TEST_F(SoundApi, APlayThatFailsReleasesEverythingAtOnce)
{
    // From here on the recording system refuses plays. The resource is found and the position of
    // 50 ms is within the tone, so the calls get as far as the play, as the expected lines tell.
    system.setFailPlays(true);
    const struct
    {
        const char* call;
        const char* line;
    } cases[] = {
        {"Ostrel.soundPlay('tone', False, heard)", "soundPlay: play 'tone'"},
        {"Ostrel.voicePlay('tone', True, heard)", "voicePlay: play 'tone'"},
        {"Ostrel.soundPlayFromPosition('tone', 50.0, False, heard)",
         "soundPlayFromPosition: play 'tone' '50.000000'"},
    };
    const std::string before = kernel.eval("sys.getrefcount(heard)");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        kernel.logger().clear();
        EXPECT_EQ(kernel.eval(c.call), "0");
        EXPECT_NE(kernel.errors().find(c.line), std::string::npos) << kernel.errors();
        // No frame runs between the call and these checks, so the source, the buffer and the
        // references must be released within the call and not at a later update.
        EXPECT_EQ(system.liveSources(), 0u);
        EXPECT_EQ(system.liveBuffers(), 0u);
        EXPECT_EQ(tone()->countReference(), 0);
        EXPECT_EQ(kernel.playing(), 0u);
        EXPECT_EQ(kernel.eval("sys.getrefcount(heard)"), before);
    }
    kernel.frames(10, 50.f);
    EXPECT_EQ(kernel.eval("calls"), "[]");
}

TEST_F(SoundApi, APlayFromAPositionStartsThereAndEndsSooner)
{
    // Starting at 150 ms leaves 50 ms of the 200 ms tone.
    const uint32_t played = id("Ostrel.soundPlayFromPosition('tone', 150.0, False, heard)");
    ASSERT_NE(played, 0u) << kernel.errors();
    EXPECT_EQ(kernel.eval("Ostrel.soundGetPosition(" + std::to_string(played) + ")"), "150.0");
    // Two frames of 30 ms make 60 ms, enough for the remaining 50 ms but far from the 200 ms a
    // play from the start would need.
    kernel.frames(2, 30.f);
    EXPECT_EQ(kernel.eval("calls"), "[" + std::to_string(played) + "]");
}

TEST_F(SoundApi, ARaisingCallbackIsPrintedAndTheCleanUpStillRuns)
{
    ASSERT_TRUE(kernel.run("def raising(id):\n    raise ValueError('callback %d' % id)\n"));
    const uint32_t played = id("Ostrel.soundPlay('tone', False, raising)");
    ASSERT_NE(played, 0u);
    kernel.logger().clear();
    kernel.frames(5, 50.f);
    // The exception's text carries the id, which shows that the callback got the right argument
    // before it raised.
    EXPECT_NE(kernel.errors().find("ValueError: callback " + std::to_string(played)), std::string::npos)
        << kernel.errors();
    EXPECT_EQ(system.liveSources(), 0u);
    EXPECT_EQ(system.liveBuffers(), 0u);
    EXPECT_EQ(tone()->countReference(), 0);
    // The two references are the script's own name for the function and the argument of
    // getrefcount; a third would mean that the ended sound still holds its callback.
    EXPECT_EQ(kernel.eval("sys.getrefcount(raising)"), "2");
    // A callback that plays again from inside the stop is served like any other call.
    ASSERT_TRUE(kernel.run("def again(id):\n    calls.append(Ostrel.soundPlay('tone', False, heard))\n"));
    ASSERT_NE(id("Ostrel.soundPlay('tone', False, again)"), 0u);
    // The first 250 ms end the first tone, whose callback starts the second and notes its id; the
    // next 250 ms end the second, and heard notes that id again. That makes two entries in calls.
    kernel.frames(5, 50.f);
    kernel.frames(5, 50.f);
    EXPECT_EQ(kernel.eval("len(calls)"), "2");
    EXPECT_EQ(tone()->countReference(), 0);
}

TEST_F(SoundApi, VolumesPositionsAndMuteReachTheSoundService)
{
    SoundServiceInterface* sound = kernel.soundService();
    ASSERT_TRUE(
        kernel.run("Ostrel.commonSetVolume(0.25)\nOstrel.soundSetVolume(0.75)\nOstrel.soundMute(True)"));
    // These values are exact in binary floating point, so they come back through float and Python
    // unchanged and can be compared as text.
    EXPECT_EQ(kernel.eval("(Ostrel.commonGetVolume(), Ostrel.soundGetVolume(), Ostrel.isMute())"),
              "(0.25, 0.75, True)");
    EXPECT_FLOAT_EQ(sound->getCommonVolume(), 0.25f);
    // The answer is compared with the service's own, whatever it is, since the test is about the
    // script function passing it on.
    EXPECT_EQ(kernel.eval("Ostrel.isSilent()"), sound->isSilent() ? "True" : "False");
    const uint32_t played = id("Ostrel.soundPlay('tone', True, None)");
    const std::string n = std::to_string(played);
    // No frame runs between setting and reading, so the position is still exactly 100 ms.
    ASSERT_TRUE(kernel.run("Ostrel.soundSourceSetVolume(" + n + ", 0.125)\nOstrel.soundSetPosition(" + n +
                           ", 100.0)"));
    EXPECT_EQ(kernel.eval("(Ostrel.soundSourceGetVolume(" + n + "), Ostrel.soundGetPosition(" + n + "))"),
              "(0.125, 100.0)");
    kernel.logger().clear();
    // An id that was never given out: the script goes on and the log names both the function and
    // the id.
    ASSERT_TRUE(kernel.run("Ostrel.soundSourceSetVolume(999, 0.5)"));
    EXPECT_NE(kernel.errors().find("SoundScriptWrapper::s_soundSourceSetVolume invalid source volume 999"),
              std::string::npos)
        << kernel.errors();
}

TEST_F(SoundApi, HasSoundAnswersOnlyForSoundResources)
{
    // The picture and the list are loaded resources too, so being found by name is not enough: the
    // class decides. An unknown name answers False in the same way.
    EXPECT_EQ(kernel.eval("[Ostrel.hasSound(n) for n in ('tone', 'long', 'picture', 'list', 'nothing')]"),
              "[True, True, False, False, False]");
}

TEST_F(SoundApi, MusicGoesThroughTheAmplifier)
{
    ASSERT_TRUE(kernel.run("Ostrel.musicSetVolume(0.4)"));
    EXPECT_FLOAT_EQ(kernel.soundService()->getMusicVolume(), 0.4f);
    // 0.4 has no exact float, so the value read back differs slightly from Python's 0.4 and is
    // compared with a tolerance.
    EXPECT_EQ(kernel.eval("abs(Ostrel.musicGetVolume() - 0.4) < 1e-6"), "True");
    ASSERT_TRUE(kernel.run("Ostrel.musicPlayList('list')"));
    // The playlist's record has two tracks, which makes 0 and 1 the valid indexes for the calls
    // below.
    EXPECT_EQ(kernel.eval("(str(Ostrel.musicGetPlaying()), Ostrel.musicGetNumTracks())"), "('list', 2)");
    ASSERT_TRUE(kernel.run("Ostrel.musicSetPosMs(20.0)"));
    EXPECT_EQ(kernel.eval("Ostrel.musicGetPosMs()"), "20.0");
    ASSERT_TRUE(kernel.run("Ostrel.musicPause()\nOstrel.musicResume()\nOstrel.musicShuffle('list')"));
    // A track past the list's end, and a negative one, play nothing and say so.
    ASSERT_TRUE(kernel.run("Ostrel.musicStop()"));
    // A frame lets the stop take effect before the journal is emptied, so that a play found below
    // can only come from musicPlayTrack.
    kernel.frame(10.f);
    system.clearJournal();
    for (const char* track : {"2", "-1"})
    {
        SCOPED_TRACE(track);
        kernel.logger().clear();
        ASSERT_TRUE(kernel.run(std::string("Ostrel.musicPlayTrack('list', ") + track + ", False)"));
        EXPECT_NE(kernel.errors().find("has no track"), std::string::npos) << kernel.errors();
        EXPECT_EQ(system.journalText().find("play"), std::string::npos) << system.journalText();
    }
    // The shuffled list's second track, whichever it is.
    ASSERT_TRUE(kernel.run("Ostrel.musicPlayTrack('list', 1, True)"));
    EXPECT_NE(system.journalText().find("play"), std::string::npos) << system.journalText();
    ASSERT_TRUE(kernel.run("Ostrel.resetPlayList()"));
    EXPECT_EQ(kernel.eval("str(Ostrel.musicGetPlaying())"), "''");
    // Without the amplifier the module's musicSetVolume does nothing but say so: it is the amplifier's.
    kernel.provider()->unregisterService("AmplifierService");
    kernel.logger().clear();
    ASSERT_TRUE(kernel.run("Ostrel.musicSetVolume(0.9)"));
    EXPECT_NE(kernel.errors().find("musicSetVolume: service 'AmplifierService' is not registered"),
              std::string::npos)
        << kernel.errors();
    // Still the 0.4 set at the start: the refused 0.9 did not get to the sound service by another
    // way.
    EXPECT_FLOAT_EQ(kernel.soundService()->getMusicVolume(), 0.4f);
    // Registered again, so that the kernel closes with the services it had before this test took
    // one out.
    kernel.provider()->registerService("AmplifierService", kernel.amplifier());
}

TEST_F(SoundApi, TheEndOfTheApiDiscardsWhatStillPlaysWithoutCallingBack)
{
    ASSERT_NE(id("Ostrel.soundPlay('tone', True, heard)"), 0u);
    ASSERT_NE(id("Ostrel.voicePlay('tone', True, heard)"), 0u);
    // Each play holds a reference of its own on the shared resource, in whichever category it
    // plays.
    EXPECT_EQ(tone()->countReference(), 2);
    // Both sounds loop, so nothing but this call can end them, and the checks after it run without
    // a frame in between.
    unregisterSoundApi();
    EXPECT_EQ(system.liveSources(), 0u);
    EXPECT_EQ(system.liveBuffers(), 0u);
    EXPECT_EQ(tone()->countReference(), 0);
    // No callback was called, and the count of 2 shows that both plays also let go of the
    // function.
    EXPECT_EQ(kernel.eval("(calls, sys.getrefcount(heard))"), "([], 2)");
    // The functions stay in the module and fail without reaching the holder.
    const std::string log = kernel.failing("Ostrel.soundPlay('tone', False, None)");
    EXPECT_NE(log.find("invalid method call 'soundPlay'"), std::string::npos) << log;
    // The API can be registered again after its end, but a second registration on top of the first
    // is refused with a line. It stays registered for the kernel's closing.
    EXPECT_TRUE(registerSoundApi(kernel.provider()));
    EXPECT_FALSE(registerSoundApi(kernel.provider()));
    EXPECT_NE(kernel.errors().find("registerSoundApi the sound API is registered already"),
              std::string::npos);
}

// Streamed sounds on OpenAL Soft's null back-end: the streaming worker refills the buffers while the sound
// plays.
TEST(SoundApiStreamed, AStreamStoppedWhileItsRefillsRunCallsBackOnce)
{
    // Opened without a recording system, so the sound goes through OpenAL Soft and its streaming
    // runs in real time, beside the frames.
    SoundApiKernel kernel;
    ASSERT_TRUE(kernel.open()) << kernel.errors();
    kernel.tone("long.ogg", 2.0);
    ASSERT_TRUE(kernel.loadResources({soundRecord("long", "long.ogg", "\"IsStreamable\": true")}));
    ASSERT_TRUE(kernel.run("calls = []\ndef heard(id):\n    calls.append(id)\n"));
    // Repeated because the stop meets the worker at a different moment each time; calls is not
    // emptied between the rounds.
    for (int round = 0; round != 3; ++round)
    {
        SCOPED_TRACE(round);
        const std::string played = kernel.eval("Ostrel.soundPlay('long', False, heard)");
        ASSERT_NE(played, "0") << kernel.errors();
        // Frames while the worker refills.
        for (int i = 0; i != 5; ++i)
        {
            // The frame's 16 ms are what the service is told; the sleep gives the worker real
            // time. Five rounds of it are far below the 2 s of the sound, so it is the stop that
            // ends it.
            kernel.frame(16.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(kernel.run("Ostrel.soundStop(" + played + ")"));
        // The service may tell a streamed stop twice, one update apart; the listener is gone after the
        // first, with its source.
        for (int i = 0; i != 5; ++i)
        {
            kernel.frame(16.f);
        }
        // The slice gives an empty list when nothing was called, so a missing callback fails this
        // comparison instead of raising an IndexError in the script.
        EXPECT_EQ(kernel.eval("calls[-1:]"), "[" + played + "]");
        // One more call per round: a stop told twice would already make the count too high here.
        EXPECT_EQ(kernel.eval("len(calls)"), std::to_string(round + 1));
        EXPECT_FALSE(kernel.soundService()->validSoundSource(static_cast<uint32_t>(std::stoul(played))));
        EXPECT_EQ(kernel.sound("long")->countReference(), 0);
        EXPECT_EQ(kernel.playing(), 0u);
    }
}
} // namespace Ostrel::Tests
