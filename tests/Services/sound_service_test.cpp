// The sound service's source table, state machine, volumes and listener notices, on a sound system that
// writes down every call, with the real thread service running the streaming job.

#include "RecordingSoundSystem.h"
#include "SoundTestKernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

namespace Ostrel::Tests
{
namespace
{
using namespace std::chrono_literals;

// Writes its notices into the sound system's journal, so that they appear among the calls.
class JournalListener final : public SoundNodeListenerInterface
{
public:
    explicit JournalListener(RecordingSoundSystem& system) : m_system(system) {}
    void onSoundPause() override { m_system.record("onSoundPause"); }
    void onSoundStop() override { m_system.record("onSoundStop"); }

private:
    RecordingSoundSystem& m_system;
};

// Every test gets a fresh kernel, service and recording system, so source ids and the numbers
// taken by `m_system.source(n)` both start at 1 in the order the sources are made.
class SoundServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so no test goes on with a
        // service that was not created.
        ASSERT_TRUE(m_kernel.createSoundService(&m_system)) << m_kernel.logger().text();
        // Drops what the start logged, so that later `contains` and count checks see only lines
        // the test itself caused.
        m_kernel.logger().clear();
    }

    // The service goes first, while the buffers its sources play from still exist; the buffers
    // follow. The last check then finds a source that the service failed to give back, including
    // those a test left unreleased on purpose.
    void TearDown() override
    {
        m_kernel.destroySoundService();
        for (RecordingSoundBuffer* buffer : m_buffers)
        {
            buffer->destroy();
        }
        EXPECT_EQ(m_system.liveSources(), 0u);
    }

    SoundServiceInterface* sound() const { return m_kernel.sound(); }

    // The buffer is noted before the source is made, so TearDown destroys it even when the source
    // is refused and 0 comes back. `m_buffers[0]` therefore belongs to the first call,
    // `m_buffers[1]` to the second.
    uint32_t makeSource(float lengthMs, bool streamable = false, int type = ESST_SOUND)
    {
        RecordingSoundBuffer* buffer = m_system.makeBuffer(lengthMs);
        m_buffers.push_back(buffer);
        return sound()->createSoundSource(false, buffer, type, streamable);
    }

    // Declared before the kernel so that it is destroyed after it, members going in reverse order;
    // the service in the kernel works on this system.
    RecordingSoundSystem m_system;
    SoundTestKernel m_kernel;
    std::vector<RecordingSoundBuffer*> m_buffers;
};

// One step of a case: a service call, or a frame ("|" in the journal marks the end of each update).
struct Step
{
    enum Kind
    {
        Play,
        Pause,
        Stop,
        Update,
        Position, // the source reports this position from now on
        SetPos,
        Release
    } kind;
    // Milliseconds in each kind that uses it: the time step for Update, the position for Position
    // and SetPos. The other kinds leave it at 0 and it is not read.
    float value = 0.f;
};

// One row of the state table: a source of the given length and kind, the steps made on it, and the
// journal they must leave.
struct StateCase
{
    const char* name;
    float lengthMs;
    bool streamable;
    bool loop;
    std::vector<Step> steps;
    // The whole expected text in order, words parted by single spaces. It is compared for
    // equality, so one call too many fails a case just as a missing one does.
    const char* journal;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would print the bytes of the struct instead of its name.
void PrintTo(const StateCase& state, std::ostream* out)
{
    *out << state.name;
}

// Plays the steps in order and returns the journal. Play, pause and stop must answer true in each
// case, also where they change nothing, such as stopping a source that is already stopped.
std::string runSteps(SoundServiceInterface* sound, RecordingSoundSystem& system, SoundTestKernel& kernel,
                     uint32_t id, const std::vector<Step>& steps)
{
    for (const Step& step : steps)
    {
        switch (step.kind)
        {
        case Step::Play:
            EXPECT_TRUE(sound->play(id));
            break;
        case Step::Pause:
            EXPECT_TRUE(sound->pause(id));
            break;
        case Step::Stop:
            EXPECT_TRUE(sound->stop(id));
            break;
        case Step::Update:
            kernel.frame(step.value);
            // Written after the frame, so calls the update made stand before the bar. In "play |
            // stop play |" the stop and the second play came from the second update, not from the
            // service calls between the frames.
            system.record("|");
            break;
        case Step::Position:
            // Goes straight to the recording source, past the service, and leaves no word in the
            // journal. The fixed number 1 is why the caller insists that the source under test has
            // id 1.
            system.source(1)->setCurrentPos(step.value);
            break;
        case Step::SetPos:
            // The answer is recorded once the call has returned, so it stands behind the calls it
            // caused, as in "pause setPosMs 600 play ->true".
            system.record(sound->setPosMs(id, step.value) ? "->true" : "->false");
            break;
        case Step::Release:
            sound->releaseSoundSource(id);
            break;
        }
    }
    return system.journalText();
}

Step play()
{
    return {Step::Play};
}
Step pause()
{
    return {Step::Pause};
}
Step stop()
{
    return {Step::Stop};
}
Step update(float ms)
{
    return {Step::Update, ms};
}
Step position(float ms)
{
    return {Step::Position, ms};
}
Step setPos(float ms)
{
    return {Step::SetPos, ms};
}
Step release()
{
    return {Step::Release};
}

// The time left is taken as length minus position, and each playing update takes its step off it.
// From position 70 of 100 ms, 30 are left and updates of 20 and 10 end the sound. A restart counts
// from 1000 again and the update that performs it takes nothing off: 500 + 489 leave 11, which the
// last step uses up. A stream paused after 300 of 1000 ms keeps 700 through the pausing updates,
// so 600 leaves 100; had the reported position 900 counted, the 600 would already have ended it.
const StateCase s_stateCases[] = {
    {"PauseThenPlayInOneFrameNeverPauses",
     1000.f,
     false,
     false,
     {play(), update(10), pause(), play(), update(10)},
     "play | |"},
    {"StreamedPauseThenPlayInOneFrameNeverPauses",
     1000.f,
     true,
     false,
     {play(), update(10), pause(), play(), update(10)},
     "play | |"},
    {"StopThenPlayInOneFrameRestartsAtNextUpdate",
     1000.f,
     false,
     false,
     {play(), update(10), stop(), play(), update(10), update(10)},
     "play | stop play | |"},
    // The restart plays the sound from its beginning, so its whole length is counted down again.
    {"StopThenPlayInOneFrameCountsTheWholeSoundAgain",
     1000.f,
     false,
     false,
     {play(), update(10), position(600), stop(), play(), update(10), update(500), update(489), update(11)},
     "play | stop play | | | stop onSoundStop |"},
    {"StopPlayPauseInOneFrameStops",
     1000.f,
     false,
     false,
     {play(), stop(), play(), pause(), update(10)},
     "play stop onSoundStop |"},
    {"PauseIsCarriedOutByTheUpdate",
     1000.f,
     false,
     false,
     {play(), pause(), update(10), play()},
     "play pause onSoundPause | play"},
    {"StreamedPauseTakesTwoUpdates",
     1000.f,
     true,
     false,
     {play(), pause(), update(10), update(10), update(10)},
     "play onSoundPause | pause onSoundPause | |"},
    // A stream's position runs ahead of what was heard; resumed, it goes on with the time it had left.
    {"PausedStreamResumesWithTheTimeItHadLeft",
     1000.f,
     true,
     false,
     {play(), update(300), pause(), update(10), update(10), position(900), play(), update(600), update(100)},
     "play | onSoundPause | pause onSoundPause | play | stop onSoundStop |"},
    {"StopOfAStoppedSourceDoesNothing",
     1000.f,
     false,
     false,
     {stop(), update(10), pause(), update(10)},
     "| |"},
    {"LoopingSourceNeverEndsByTimeAndStopsAtTheNextUpdate",
     100.f,
     false,
     true,
     {play(), update(5000), update(5000), stop(), update(10), update(10)},
     "play | | stop onSoundStop | |"},
    {"LoopingStreamedSourceStopsOverTwoUpdates",
     100.f,
     true,
     true,
     {play(), update(5000), stop(), update(10), update(10), update(10)},
     "play | onSoundStop | stop onSoundStop | |"},
    {"TimingReachingExactlyZeroStopsInThatUpdate",
     100.f,
     false,
     false,
     {play(), update(60), update(40), update(10)},
     "play | stop onSoundStop | |"},
    {"TimingAboveZeroKeepsPlaying", 100.f, false, false, {play(), update(60), update(39.5f)}, "play | |"},
    {"TimingCountsFromThePositionAtPlay",
     100.f,
     false,
     false,
     {position(70), play(), update(20), update(10)},
     "play | stop onSoundStop |"},
    // A stream whose time ran out is stopped as well, so that the next play starts it again.
    {"StreamedSourceThatRanOutPlaysAgain",
     100.f,
     true,
     false,
     {play(), update(100), play(), update(50), update(50)},
     "play stop onSoundStop | play | stop onSoundStop |"},
    {"ReleaseTellsTheListenerNothing",
     1000.f,
     false,
     false,
     {play(), stop(), release(), update(10)},
     "play stop |"},
    {"SetPosWithinATenThousandthOfAMsChangesNothing",
     1000.f,
     true,
     false,
     {position(250), play(), setPos(250.00002f), update(10)},
     "play ->true |"},
    {"SetPosBeyondTheLengthIsRefused",
     100.f,
     false,
     false,
     {play(), setPos(100.5f), update(60), update(40)},
     "play ->false | stop onSoundStop |"},
    {"SetPosToTheLengthIsAccepted",
     100.f,
     false,
     false,
     {play(), setPos(100.f), update(1)},
     "play pause setPosMs 100 play ->true stop onSoundStop |"},
    {"SetPosOfAPlayingSourcePausesMovesAndPlays",
     1000.f,
     false,
     false,
     {play(), setPos(600), update(300), update(100)},
     "play pause setPosMs 600 play ->true | stop onSoundStop |"},
    {"SetPosOfAStoppedSourceOnlyMoves",
     1000.f,
     false,
     false,
     {setPos(600), update(10)},
     "setPosMs 600 ->true |"},
    {"NegativeSetPosIsRefused", 1000.f, false, false, {play(), setPos(-5), update(10)}, "play ->false |"},
};

// The base fixture is already a Test, so the parameter comes in through WithParamInterface;
// deriving from TestWithParam as well would bring in Test a second time.
class SoundStateTest : public SoundServiceTest, public ::testing::WithParamInterface<StateCase>
{
};

TEST_P(SoundStateTest, JournalOfCalls)
{
    const StateCase& state = GetParam();
    JournalListener listener(m_system);
    uint32_t id = makeSource(state.lengthMs, state.streamable);
    // runSteps moves source number 1 of the recording system, so the id must match it.
    ASSERT_EQ(id, 1u);
    sound()->setLoop(id, state.loop);
    sound()->setSourceListener(id, &listener);
    // Forgets whatever creation, loop and listener setup recorded; the expected journals begin
    // with the first step.
    m_system.clearJournal();

    EXPECT_EQ(runSteps(sound(), m_system, m_kernel, id, state.steps), state.journal)
        << m_kernel.logger().text();
}

// The row's name becomes part of the test's name, so names must be unique within the table and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SoundStateTest, ::testing::ValuesIn(s_stateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// Ids 1 and 2 are both released before the next source is made, and it still gets 3. An old id
// thus stays invalid instead of naming somebody else's source.
TEST_F(SoundServiceTest, IdsStartAtOneAndAreNeverReused)
{
    uint32_t first = makeSource(100.f);
    uint32_t second = makeSource(100.f);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    sound()->releaseSoundSource(second);
    sound()->releaseSoundSource(first);
    EXPECT_FALSE(sound()->validSoundSource(first));
    EXPECT_FALSE(sound()->validSoundSource(second));
    EXPECT_EQ(makeSource(100.f), 3u);
    EXPECT_TRUE(sound()->validSoundSource(3));
    EXPECT_FALSE(sound()->validSoundSource(0));
    EXPECT_FALSE(m_kernel.logger().contains("not found")) << "validSoundSource logs nothing";

    // A refused source gives 0, which is no valid id, and uses up no number: after 3 comes the
    // failure, then 4.
    m_system.setFailSources(true);
    EXPECT_EQ(makeSource(100.f), 0u);
    EXPECT_TRUE(m_kernel.logger().contains("SoundEngine::createSoundSource: create SoundSource invalid"));
    m_system.setFailSources(false);
    EXPECT_EQ(makeSource(100.f), 4u);
}

// The settings of one mix and the volume that must reach the source: own times common times the
// volume of the type's category, or 0 when sound is not turned on or is muted.
struct VolumeCase
{
    const char* name;
    int type;
    float own;
    float common;
    float sound;
    float music;
    float voice;
    bool turnedOn;
    bool muted;
    float expected;
};

void PrintTo(const VolumeCase& volume, std::ostream* out)
{
    *out << volume.name;
}

// SoundCategory gives 0.5 * 0.8 * 0.5 = 0.2, with music and voice at 0.1 to show a wrong category.
// With two factors of -1 the plain product would be a full 1, so each factor has to be checked for
// its sign, not just the result.
const VolumeCase s_volumeCases[] = {
    {"ZeroBeforeTheFirstTurnOn", ESST_MUSIC, 0.5f, 1.f, 1.f, 0.5f, 1.f, false, false, 0.f},
    {"MusicHalfOfHalf", ESST_MUSIC, 0.5f, 1.f, 1.f, 0.5f, 1.f, true, false, 0.25f},
    {"SoundCategory", ESST_SOUND, 0.5f, 0.8f, 0.5f, 0.1f, 0.1f, true, false, 0.2f},
    {"VoiceCategory", ESST_VOICE, 1.f, 0.5f, 0.1f, 0.1f, 0.5f, true, false, 0.25f},
    {"MuteSilencesWhateverTheVolumes", ESST_SOUND, 1.f, 1.f, 1.f, 1.f, 1.f, true, true, 0.f},
    // A source of no category keeps the volume its sound system gave it (1.0 here, made after the
    // turn-on; before it every source gets 0).
    {"TypeThreeKeepsItsVolume", 3, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, true, false, 1.f},
    {"NegativeOwnVolumeIsZero", ESST_SOUND, -0.5f, 1.f, 1.f, 1.f, 1.f, true, false, 0.f},
    {"TwoNegativeFactorsGiveZeroNotPositive", ESST_MUSIC, 1.f, -1.f, 1.f, -1.f, 1.f, true, false, 0.f},
    {"NaNIsZero", ESST_SOUND, std::numeric_limits<float>::quiet_NaN(), 1.f, 1.f, 1.f, 1.f, true, false, 0.f},
};

class SoundVolumeTest : public SoundServiceTest, public ::testing::WithParamInterface<VolumeCase>
{
};

TEST_P(SoundVolumeTest, EffectiveVolume)
{
    const VolumeCase& volume = GetParam();
    // Done before the source is made, as the row for type 3 depends on that order: the volume the
    // source starts with is left alone after the turn-on.
    if (volume.turnedOn)
    {
        sound()->onTurnSound(true);
    }
    uint32_t id = makeSource(100.f, false, volume.type);
    RecordingSoundSource* source = m_system.source(1);
    // The source exists before any volume is set, so each setter below has to reach a living
    // source. No frame is run, so the new mix must be there as soon as the call returns.
    ASSERT_TRUE(sound()->setVolume(id, volume.own));
    sound()->setCommonVolume(volume.common);
    sound()->setSoundVolume(volume.sound);
    sound()->setMusicVolume(volume.music);
    sound()->setVoiceVolume(volume.voice);
    sound()->mute(volume.muted);
    EXPECT_FLOAT_EQ(source->getVolume(), volume.expected);
    EXPECT_FALSE(std::isnan(source->getVolume()));
    // Leaves out the negative rows and also NaN, for which each ordered comparison is false.
    if (volume.own >= 0.f)
    {
        // The stored own volume, not the effective one.
        EXPECT_FLOAT_EQ(sound()->getVolume(id), volume.own);
    }
    EXPECT_EQ(sound()->isMute(), volume.muted);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundVolumeTest, ::testing::ValuesIn(s_volumeCases),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) { return info.param.name; });

// Own 0.5 times music 0.5 gives 0.25 when on, and 0 before the turn-on, while muted and after the
// turn-off. Mute must leave the own volume as it was, or unmuting could not bring 0.25 back.
TEST_F(SoundServiceTest, VolumesFollowTurnAndMuteAndReachNewSources)
{
    sound()->setMusicVolume(0.5f);
    uint32_t id = makeSource(100.f, false, ESST_MUSIC);
    RecordingSoundSource* source = m_system.source(1);
    ASSERT_TRUE(sound()->setVolume(id, 0.5f));
    EXPECT_FLOAT_EQ(source->getVolume(), 0.f);

    sound()->onTurnSound(true);
    EXPECT_EQ(m_system.journalText(), "turn on");
    EXPECT_FLOAT_EQ(source->getVolume(), 0.25f);

    uint32_t later = makeSource(100.f, false, ESST_MUSIC);
    // No volume was set on this source, so 0.5 is the music volume alone.
    EXPECT_FLOAT_EQ(m_system.source(2)->getVolume(), 0.5f) << "a new source is mixed at once";

    sound()->mute(true);
    EXPECT_FLOAT_EQ(source->getVolume(), 0.f);
    EXPECT_FLOAT_EQ(sound()->getVolume(id), 0.5f);
    sound()->mute(false);
    EXPECT_FLOAT_EQ(source->getVolume(), 0.25f);

    sound()->onTurnSound(false);
    EXPECT_FLOAT_EQ(m_system.source(2)->getVolume(), 0.f);
    sound()->releaseSoundSource(later);
}

TEST_F(SoundServiceTest, TurningTheStreamOffPausesPlayingSourcesAndOnPlaysThemAgain)
{
    uint32_t playing = makeSource(1000.f, true);
    uint32_t stopping = makeSource(1000.f, true);
    uint32_t idle = makeSource(1000.f, true);
    (void)idle;
    ASSERT_TRUE(sound()->play(playing));
    ASSERT_TRUE(sound()->play(stopping));
    // Without a frame the stop stays pending and the source still plays, which gives one playing,
    // one stopping and one idle source for the turn-off to tell apart.
    ASSERT_TRUE(sound()->stop(stopping));
    m_system.clearJournal();

    sound()->onTurnStream(false);
    // A single word: neither the stopping nor the idle source was paused.
    EXPECT_EQ(m_system.journalText(), "pause");
    EXPECT_FALSE(m_system.source(1)->isPlaying());
    EXPECT_TRUE(m_system.source(2)->isPlaying()) << "a pending stop is left to the update";

    m_system.clearJournal();
    sound()->onTurnStream(true);
    // Again a single word, so turning on resumes the source that the turn-off paused and does not
    // start the idle one.
    EXPECT_EQ(m_system.journalText(), "play");
    EXPECT_TRUE(m_system.source(1)->isPlaying());

    // The playing stream has its worker again: the job refills it.
    RecordingSoundBuffer* buffer = m_buffers[0];
    uint64_t before = buffer->updates();
    // Asks for two new refills, so that one already under way when the count was read is not
    // enough to pass.
    EXPECT_TRUE(waitUntil([&] { return buffer->updates() > before + 1; }, 2000ms));
    EXPECT_EQ(buffer->lastThread(), 2) << "refills run on the job's thread";
}

TEST_F(SoundServiceTest, FailingPlayLeavesTheStateAndIsLogged)
{
    JournalListener listener(m_system);
    uint32_t id = makeSource(100.f, true);
    sound()->setSourceListener(id, &listener);
    m_system.source(1)->setFailPlay(true);
    EXPECT_FALSE(sound()->play(id));
    EXPECT_TRUE(m_kernel.logger().contains("SoundEngine::play invalid play"));
    // Twice the length of the sound: a source wrongly taken as playing would run out here and add
    // a stop to the journal.
    m_kernel.frame(200.f);
    EXPECT_EQ(m_system.journalText(), "play-fail") << "still stopped: no time runs out";

    // A restart whose play fails stays playing without a worker and ends by time.
    m_system.source(1)->setFailPlay(false);
    ASSERT_TRUE(sound()->play(id));
    ASSERT_TRUE(sound()->stop(id));
    ASSERT_TRUE(sound()->play(id));
    // Set after the second play was accepted, so the failure hits the play that the update makes
    // for the restart, not the service call.
    m_system.source(1)->setFailPlay(true);
    m_system.clearJournal();
    m_kernel.frame(10.f);
    EXPECT_TRUE(m_kernel.logger().contains("SoundEngine::update ESS_NEED_RESTART invalid play"));
    // The full length counted from the restart, which brings the stop and the notice. The stop
    // that was part of the restart gave the listener no notice.
    m_kernel.frame(100.f);
    EXPECT_EQ(m_system.journalText(), "stop play-fail stop onSoundStop");
}

// Both sources last 100 ms and end in the same frame, so the first notice changes the source table
// while the service still has another ended source to tell about.
TEST_F(SoundServiceTest, ListenersMayReleaseTheirSourcesAndStartOthers)
{
    struct Restarter final : SoundNodeListenerInterface
    {
        SoundServiceInterface* sound = nullptr;
        SoundBufferInterface* buffer = nullptr;
        uint32_t id = 0;
        uint32_t other = 0;
        int stops = 0;
        void onSoundPause() override {}
        void onSoundStop() override
        {
            ++stops;
            sound->releaseSoundSource(id);
            // The second time round this id is already gone; releasing an unknown id is logged and
            // changes nothing else.
            sound->releaseSoundSource(other);
            id = sound->createSoundSource(false, buffer, ESST_MUSIC, false);
            sound->setSourceListener(id, this);
            EXPECT_TRUE(sound->play(id));
        }
    } restarter;
    struct Counter final : SoundNodeListenerInterface
    {
        int stops = 0;
        void onSoundPause() override {}
        void onSoundStop() override { ++stops; }
    } counter;

    restarter.sound = sound();
    restarter.buffer = m_system.makeBuffer(100.f);
    // This buffer was not made by makeSource, so it has to be added by hand for TearDown to
    // destroy it. The sources made in the listener share it.
    m_buffers.push_back(static_cast<RecordingSoundBuffer*>(restarter.buffer));
    restarter.id = makeSource(100.f);
    restarter.other = makeSource(100.f);
    sound()->setSourceListener(restarter.id, &restarter);
    sound()->setSourceListener(restarter.other, &counter);
    ASSERT_TRUE(sound()->play(restarter.id));
    ASSERT_TRUE(sound()->play(restarter.other));

    m_kernel.frame(100.f);
    EXPECT_EQ(restarter.stops, 1);
    EXPECT_EQ(counter.stops, 0) << "a source released by an earlier listener is not told";
    EXPECT_EQ(restarter.id, 3u);
    // Source 3 was started during the previous frame's notices and loses none of its time to that
    // frame, so a full 100 ms step is what ends it.
    m_kernel.frame(100.f);
    EXPECT_EQ(restarter.stops, 2);
    EXPECT_EQ(restarter.id, 4u);
}

TEST_F(SoundServiceTest, UnknownIdsLogAndAnswerFalseOrZero)
{
    const uint32_t id = 42;
    // Pairs a call with the line it must log. The function tells whether the answer was the empty
    // one; calls without a result return true, which leaves the log line as their check.
    struct Call
    {
        const char* line;
        std::function<bool()> answersNothing;
    };
    SoundServiceInterface* s = sound();
    const Call calls[] = {
        {"SoundEngine:setVolume not found emitter id 42", [&] { return !s->setVolume(id, 1.f); }},
        {"SoundEngine:getVolume not found emitter id 42", [&] { return s->getVolume(id) == 0.f; }},
        {"SoundEngine::releaseSoundSource not found 42",
         [&]
         {
             s->releaseSoundSource(id);
             return true;
         }},
        {"SoundEngine:setSourceListener not found emitter id 42",
         [&]
         {
             s->setSourceListener(id, nullptr);
             return true;
         }},
        {"SoundEngine:play not found emitter id 42", [&] { return !s->play(id); }},
        {"SoundEngine:pause not found emitter id 42", [&] { return !s->pause(id); }},
        {"SoundEngine:stop not found emitter id 42", [&] { return !s->stop(id); }},
        {"SoundEngine:setLoop not found emitter id 42",
         [&]
         {
             s->setLoop(id, true);
             return true;
         }},
        {"SoundEngine:getLoop not found emitter id 42", [&] { return !s->getLoop(id); }},
        {"SoundEngine:getLengthMs not found emitter id 42", [&] { return s->getLengthMs(id) == 0.f; }},
        {"SoundEngine:setPosMs not found emitter id 42", [&] { return !s->setPosMs(id, 1.f); }},
        {"SoundEngine:getPosMs not found emitter id 42", [&] { return s->getPosMs(id) == 0.f; }},
    };
    // A real playing source stands beside the unknown id, so that a call falling on the wrong
    // source would show in its journal or its timing.
    uint32_t real = makeSource(100.f);
    ASSERT_TRUE(s->play(real));
    for (const Call& call : calls)
    {
        m_kernel.logger().clear();
        EXPECT_TRUE(call.answersNothing()) << call.line;
        // Exactly one line per call, which is why the log is cleared before each.
        EXPECT_EQ(m_kernel.logger().countContaining(call.line), 1u) << m_kernel.logger().text();
    }
    m_system.clearJournal();
    // Two steps of 50 ms make up its 100 ms: nothing after the first, the stop after the second.
    // It has no listener, so no notice follows the stop.
    m_kernel.frame(50.f);
    EXPECT_EQ(m_system.journalText(), "") << "the real source is untouched";
    m_kernel.frame(50.f);
    EXPECT_EQ(m_system.journalText(), "stop");
}

TEST_F(SoundServiceTest, GettersAnswerTheSourcesValues)
{
    uint32_t id = makeSource(750.f);
    EXPECT_FLOAT_EQ(sound()->getLengthMs(id), 750.f);
    // Set on the source behind the service's back, so the getter must ask the source and not
    // answer from a remembered value.
    m_system.source(1)->setCurrentPos(125.f);
    EXPECT_FLOAT_EQ(sound()->getPosMs(id), 125.f);
    EXPECT_FALSE(sound()->getLoop(id));
    sound()->setLoop(id, true);
    EXPECT_TRUE(sound()->getLoop(id));
    EXPECT_TRUE(m_system.source(1)->getLoop());
    EXPECT_FALSE(sound()->isSilent());
}

TEST_F(SoundServiceTest, StreamedSourcesAreRefilledOnTheJobOnlyWhilePlaying)
{
    uint32_t id = makeSource(60000.f, true);
    RecordingSoundBuffer* buffer = m_buffers[0];
    // Gives the job time to run, so that a count of 0 means the source has no worker and not
    // merely that the job had no turn yet.
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(buffer->updates(), 0u) << "no worker before play";

    ASSERT_TRUE(sound()->play(id));
    EXPECT_TRUE(waitUntil([&] { return buffer->updates() >= 2; }, 2000ms));
    EXPECT_EQ(buffer->lastThread(), 2);

    // setPosMs of a playing stream gives it a new worker; within the epsilon it keeps the old one.
    ASSERT_TRUE(sound()->setPosMs(id, 1000.f));
    uint64_t before = buffer->updates();
    EXPECT_TRUE(waitUntil([&] { return buffer->updates() >= before + 2; }, 2000ms));

    // To where it is already: nothing is asked of the source and the worker goes on.
    m_system.clearJournal();
    // Near 1000 neighbouring floats lie about 0.00006 apart, so the sum rounds to a slightly
    // different number that is still less than 0.0001 away. A smaller addition could vanish in
    // rounding and test nothing.
    ASSERT_TRUE(sound()->setPosMs(id, sound()->getPosMs(id) + 0.00005f));
    EXPECT_EQ(m_system.journalText(), "");
    before = buffer->updates();
    EXPECT_TRUE(waitUntil([&] { return buffer->updates() >= before + 2; }, 2000ms));

    // A play between the two steps of a stream's pause cancels it with the refills going on.
    ASSERT_TRUE(sound()->pause(id));
    // One frame takes the first of the two steps of a stream's pause, so the play comes while the
    // pause is half done.
    m_kernel.frame(10.f);
    ASSERT_TRUE(sound()->play(id));
    before = buffer->updates();
    EXPECT_TRUE(waitUntil([&] { return buffer->updates() >= before + 2; }, 2000ms));

    ASSERT_TRUE(sound()->pause(id));
    // Two frames carry the pause through to its end, where the worker is removed.
    m_kernel.frame(10.f);
    m_kernel.frame(10.f);
    // Lets things settle before the count is read; from then on the number has to stand still for
    // 150 ms.
    std::this_thread::sleep_for(20ms);
    before = buffer->updates();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(buffer->updates(), before) << "a paused stream has no worker";
    EXPECT_EQ(buffer->quietUpdates(), 0u);
}

// Made without the fixture, whose SetUp demands that the service can be created, while here
// creation has to fail and say why in the log.
TEST(SoundServiceStart, RefusedStreamingJobFailsInitialize)
{
    RecordingSoundSystem system;
    SoundTestKernel kernel(0); // a thread service that takes no task
    EXPECT_FALSE(kernel.createSoundService(&system));
    EXPECT_TRUE(kernel.logger().contains("SoundEngine::initialize invalid add streaming job"))
        << kernel.logger().text();
}
} // namespace
} // namespace Ostrel::Tests
