// The music amplifier on the sound service: playlists of real Ogg Vorbis files (made by sox, each of its
// own length, so the sound system's journal tells which track was loaded), the recording sound system
// under the service, and playlist resources of a test class made and handed out by the resource manager.

#include "Services/Music/AmplifierServiceInterface.h"
#include "Kernel/Core/ShuffleRandom.h"
#include "RecordingSoundSystem.h"
#include "SoundTestKernel.h"
#include "TestPlaylists.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>

namespace Ostrel::Tests
{
namespace
{

// Fixture that puts the amplifier on a sound service whose sound system only records calls. Tests
// make playlists with playlist(), push time forward with run() or frame(), and read the journal to
// learn which track was loaded, since a file's length identifies it. gtest calls TearDown before
// the members are destroyed, so the checks there still see a live kernel and live resources.
class AmplifierTest : public ::testing::Test
{
protected:
    // File t0 lasts 100 ms and t4 lasts 500 ms. Expected strings such as "300 100 200" rely on
    // these lengths being distinct.
    static constexpr int TrackCount = 5;

    void SetUp() override
    {
        // Track n (from 0) lasts (n + 1) × 100 ms.
        for (int index = 0; index != TrackCount; ++index)
        {
            // For index 2 the command writes music/t2.ogg with 0.3 seconds of a sine tone, which
            // the journal later shows as "buffer 300".
            std::ostringstream command;
            command << "sox -n -r 44100 -c 2 '" << m_dir.str() << "/music/t" << index << ".ogg' synth "
                    << (index + 1) * 0.1 << " sine 440 2>/dev/null";
            if (index == 0)
            {
                // The folder has to exist before the first command runs, because sox does not
                // create missing directories for its output file.
                std::filesystem::create_directories(m_dir.path() / "music");
            }
            // sox must be installed where the tests run. A non-zero exit ends SetUp here, and
            // gtest then skips the test body but still calls TearDown.
            ASSERT_EQ(runCommand(command.str()), 0);
        }
        ASSERT_TRUE(m_kernel.createSoundService(&m_system)) << m_kernel.logger().text();
        ASSERT_TRUE(m_kernel.mount("MusicPack", m_dir.path()));
        ASSERT_TRUE(createAmplifierService(&m_amplifier));
        m_amplifier->setServiceProvider(m_kernel.provider());
        m_kernel.provider()->registerService("AmplifierService", m_amplifier);
        // Lines logged while the services start are dropped, so a test can demand an empty log for
        // its own steps.
        m_kernel.logger().clear();
    }

    void TearDown() override
    {
        // The amplifier holds a reference on its playlist, so it has to go before the counts below
        // can be expected to be zero. The pointers in m_made are still valid here, because the
        // resource manager that owns them lives until the fixture's members are destroyed.
        destroyAmplifier();
        m_kernel.destroySoundService();
        for (TestPlaylistResource* resource : m_made)
        {
            EXPECT_EQ(resource->countReference(), 0) << "a playlist kept its resource reference";
        }
        // Checked after the sound service is gone, so a buffer still alive now was left behind by
        // the amplifier or the service.
        EXPECT_EQ(m_system.liveBuffers(), 0u) << "a music buffer was not destroyed";
    }

    void destroyAmplifier()
    {
        // The check makes a second call harmless: one test destroys the amplifier itself and
        // TearDown then calls this again. It also covers a SetUp that stopped before the amplifier
        // was made.
        if (m_amplifier != nullptr)
        {
            m_kernel.provider()->unregisterService("AmplifierService");
            destroyAmplifierService(m_amplifier);
            m_amplifier = nullptr;
        }
    }

    // A playlist of the given tracks (indices of the files).
    TestPlaylistResource* playlist(const char* name, std::vector<int> order, bool loop, bool shuffle = false)
    {
        std::vector<std::string> files;
        for (int index : order)
        {
            // The path is relative to the folder mounted as "MusicPack", so index 2 gives
            // "music/t2.ogg".
            files.push_back("music/t" + std::to_string(index) + ".ogg");
        }
        TestPlaylistResource* resource = m_resources.playlist(name, "MusicPack", files, loop, shuffle);
        EXPECT_NE(resource, nullptr);
        // Remembered so that TearDown can check that no reference to it is left.
        m_made.push_back(resource);
        // The manager's information line on the new resource.
        m_kernel.logger().clear();
        return resource;
    }

    const_string str(const char* text) const { return m_kernel.str(text); }

    // Runs frames of the given length; answers the lengths of the tracks loaded meanwhile, in order.
    std::string run(int frames, float step)
    {
        // Clearing first limits the answer to tracks loaded during these frames; a track started
        // by an earlier call does not appear in it.
        m_system.clearJournal();
        for (int frame = 0; frame != frames; ++frame)
        {
            m_kernel.frame(step);
        }
        return buffers();
    }

    // The "buffer N" entries of the journal.
    std::string buffers() const
    {
        std::string out;
        for (const std::string& call : m_system.journal())
        {
            // rfind with position 0 tests for a prefix. "buffer 100" passes and substr(7) leaves
            // "100", while entries such as "play" or "stop" are skipped.
            if (call.rfind("buffer ", 0) == 0)
            {
                if (!out.empty())
                {
                    out += ' ';
                }
                out += call.substr(7);
            }
        }
        return out;
    }

    // Members are destroyed in reverse order, so this order matters: the resources go before the
    // kernel they are registered in, and the kernel goes before the sound system, which it uses
    // but does not own, and before the temporary folder.
    TempDir m_dir;
    RecordingSoundSystem m_system;
    SoundTestKernel m_kernel;
    PlaylistResources m_resources{m_kernel.kernel()};
    AmplifierServiceInterface* m_amplifier = nullptr;
    std::vector<TestPlaylistResource*> m_made;
};

TEST_F(AmplifierTest, PlaysTheTracksInOrderAndStopsAtTheEndOfAListThatDoesNotLoop)
{
    playlist("Menu", {0, 1, 2}, false);
    m_amplifier->playPlaylist(str("Menu"));
    // The first track is loaded inside playPlaylist itself; no frame has run yet.
    EXPECT_EQ(buffers(), "100");
    EXPECT_EQ(m_system.journalText(), "buffer 100 play");
    EXPECT_EQ(m_amplifier->getPlaying(), "Menu");
    EXPECT_EQ(m_amplifier->getNumTracks(), 3u);

    // Each step equals the length of the track now playing. The 100 ms frame uses up the first
    // track and the 200 ms track is loaded within that same frame.
    EXPECT_EQ(run(1, 100.f), "200");
    EXPECT_EQ(run(1, 200.f), "300");
    // The last track ends: nothing is loaded and the source that ended is not played again.
    m_system.clearJournal();
    m_kernel.frame(300.f);
    EXPECT_EQ(m_system.journalText(), "stop stop") << "the end of the track, then its release";
    // Another 2500 ms pass without a load, so the finished list does not start again later.
    EXPECT_EQ(run(5, 500.f), "");
    EXPECT_EQ(m_system.liveSources(), 0u);
    EXPECT_EQ(m_amplifier->getPosMs(), 0.f);
    EXPECT_EQ(m_kernel.logger().text(), "");
}

TEST_F(AmplifierTest, ALoopingListStartsAgain)
{
    // The order 2, 0, 1 gives the lengths 300, 100, 200, so following the playlist can be told
    // apart from following the file numbers.
    playlist("Game", {2, 0, 1}, true);
    m_amplifier->playPlaylist(str("Game"));
    EXPECT_EQ(buffers(), "300");
    // The first frame ends the 300 ms track and loads 100. The steps 100, 200 and 300 then load
    // 200, 300 and 100, so the list wraps to its start and moves on from there.
    std::string order = run(1, 300.f);
    for (float step : {100.f, 200.f, 300.f})
    {
        order += ' ';
        order += run(1, step);
    }
    EXPECT_EQ(order, "100 200 300 100");
}

TEST_F(AmplifierTest, ATrackChosenByIndexRepeatsAtFullOwnVolume)
{
    playlist("Game", {0, 1, 2}, true);
    m_kernel.sound()->onTurnSound(true);
    m_amplifier->setVolume(0.5f);
    // The amplifier's volume ends up as the music volume of the sound service, which is why the
    // source below must show 0.5 and not 0.5 × 0.5 = 0.25.
    EXPECT_FLOAT_EQ(m_kernel.sound()->getMusicVolume(), 0.5f);

    ASSERT_TRUE(m_amplifier->playTrack(str("Game"), 1, false));
    EXPECT_EQ(buffers(), "200");
    // Common × music, not the music volume twice.
    EXPECT_FLOAT_EQ(m_system.source(1)->getVolume(), 0.5f);

    // Index 1 is the 200 ms track. Each 200 ms frame ends it and loads it again, where normal
    // advancing would give "300" first.
    EXPECT_EQ(run(1, 200.f), "200");
    EXPECT_EQ(run(1, 200.f), "200");
    EXPECT_EQ(m_kernel.logger().text(), "");
}

TEST_F(AmplifierTest, ATrackIndexPastTheListIsRefused)
{
    playlist("Game", {0, 1, 2}, true);
    // Three tracks have the indices 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(m_amplifier->playTrack(str("Game"), 3, true));
    EXPECT_TRUE(m_kernel.logger().contains("AmplifierService::playTrack playlist 'Game' has no track 3 of 3"))
        << m_kernel.logger().text();
    EXPECT_EQ(m_system.journalText(), "");
    // The refused call must not leave a selection behind that later frames would start.
    EXPECT_EQ(run(3, 500.f), "");
}

TEST_F(AmplifierTest, StopBeforeTheTrackEndsStartsNothing)
{
    playlist("Game", {0, 1}, true);
    m_amplifier->playPlaylist(str("Game"));
    m_system.clearJournal();
    // A stop by hand gives one "stop" in the journal, while a track that ends by itself gives two,
    // as the first test shows.
    m_amplifier->stop();
    EXPECT_EQ(m_system.journalText(), "stop");
    // If the notice of the stop were taken for the end of a track, the looping list would move on
    // and "200" would appear here.
    EXPECT_EQ(run(5, 500.f), "");
    EXPECT_EQ(m_system.liveSources(), 0u);
    EXPECT_EQ(m_system.liveBuffers(), 0u);

    // The next call starts afresh.
    m_amplifier->playPlaylist(str("Game"));
    // Track 0 again, so the stopped position in the list is not carried over.
    EXPECT_EQ(buffers(), "100");
}

TEST_F(AmplifierTest, PauseAndResumeContinueTheSameSource)
{
    // Track 4 lasts 500 ms, long enough to be paused in the middle after the 100 ms frame below.
    playlist("Game", {4, 1}, true);
    m_amplifier->resume(); // no source yet: nothing
    m_amplifier->setPosMs(10.f);
    EXPECT_EQ(m_amplifier->getPosMs(), 0.f);
    EXPECT_EQ(m_system.journalText(), "");

    m_amplifier->playPlaylist(str("Game"));
    m_kernel.frame(100.f);
    // The position is set on the recording source by hand; getPosMs must then read it back from
    // that source.
    m_system.source(1)->setCurrentPos(100.f);
    EXPECT_FLOAT_EQ(m_amplifier->getPosMs(), 100.f);
    m_system.clearJournal();
    m_amplifier->pause();
    m_kernel.frame(10.f);
    // A paused track never ends, and its pause notice starts nothing.
    m_kernel.frame(1000.f);
    // 1010 ms passed during the pause, more than the 400 ms the track had left. A pause that still
    // counted time would have ended it by now.
    m_amplifier->resume();
    m_kernel.frame(10.f);
    // No buffer entry and no stop between the two calls: the playback was continued, not rebuilt.
    EXPECT_EQ(m_system.journalText(), "pause play");
    EXPECT_EQ(m_system.liveSources(), 1u);
    EXPECT_NE(m_system.source(1), nullptr) << "the same source plays on";
}

TEST_F(AmplifierTest, TwoPlayPlaylistCallsLoadTheResourceOnceAndTheMusicGoesOn)
{
    TestPlaylistResource* resource = playlist("Game", {0, 1, 2}, true);
    m_amplifier->playPlaylist(str("Game"));
    m_amplifier->playPlaylist(str("Game"));
    // One compile and one reference after two calls mean that the second call neither loaded the
    // resource again nor took a second hold on it.
    EXPECT_EQ(resource->compiles, 1);
    EXPECT_EQ(resource->countReference(), 1);
    // The journal has not been cleared since the first call, so a single "100" covers both calls.
    EXPECT_EQ(buffers(), "100") << "the second call does not restart the music";
    // The selection went back to the first track: when it ends, the second follows.
    EXPECT_EQ(run(1, 100.f), "200");

    // Dropping the only reference releases the resource, which the counters below show. TearDown
    // calls this again, which does nothing then.
    destroyAmplifier();
    EXPECT_EQ(resource->countReference(), 0);
    EXPECT_EQ(resource->releases, 1);
}

TEST_F(AmplifierTest, MissingPlaylistsLeaveTheMusicAlone)
{
    playlist("Game", {0, 1}, true);
    // This resource exists under its name but has no playlist interface. It is not in m_made, so
    // its reference count is checked in this test itself.
    ResourceReference* other = m_resources.other("NotAPlaylist");
    ASSERT_NE(other, nullptr);
    m_amplifier->playPlaylist(str("Game"));
    m_system.clearJournal();
    m_kernel.logger().clear();

    m_amplifier->playPlaylist(str("Nothing"));
    // One failed lookup is reported three times, by the playlist, the amplifier and the service in
    // turn.
    EXPECT_TRUE(
        m_kernel.logger().contains("Playlist::setPlaylistResource no found playlist with name 'Nothing'"));
    EXPECT_TRUE(m_kernel.logger().contains("Amplifier: no found playlist with name 'Nothing'"));
    EXPECT_TRUE(m_kernel.logger().contains("AmplifierService: no found playlist with name 'Nothing'"));
    EXPECT_FALSE(m_amplifier->playTrack(str("NotAPlaylist"), 0, true));
    EXPECT_EQ(other->countReference(), 0) << "a resource that is no playlist is given back";
    EXPECT_FALSE(m_amplifier->shuffle(str("Nothing")));

    EXPECT_EQ(m_amplifier->getPlaying(), "Game");
    EXPECT_EQ(m_amplifier->getNumTracks(), 2u);
    EXPECT_EQ(m_system.journalText(), "");
    // The failed calls must not have disturbed the selection either: when the 100 ms track ends,
    // the second track of "Game" follows.
    EXPECT_EQ(run(1, 100.f), "200") << "the music goes on";
}

TEST_F(AmplifierTest, ATrackThatCannotBeLoadedLeavesNoMusic)
{
    TestPlaylistResource* resource = playlist("Game", {0, 1}, true);
    // The name is changed before the first play, so the amplifier meets the missing file when it
    // tries to load track 0.
    resource->tracks[0].file = str("music/missing.ogg");
    m_amplifier->playPlaylist(str("Game"));
    EXPECT_TRUE(m_kernel.logger().contains(
        "AmplifierService::prepareSound_: AmplifierService can't load sample 'music/missing.ogg'"))
        << m_kernel.logger().text();
    // A failed load does not skip to the next track, although track 1 could be loaded.
    EXPECT_EQ(run(3, 500.f), "");

    // Afresh from a track that loads.
    ASSERT_TRUE(m_amplifier->playTrack(str("Game"), 1, true));
    EXPECT_EQ(buffers(), "200");
}

// The order an inside-out Fisher-Yates pass gives with std::mt19937 of the seed.
std::vector<int> shuffled(std::vector<int> order, uint32_t seed)
{
    // The standard fixes the output sequence of std::mt19937 for a given seed, so the raw values
    // with a modulo give the same order with any standard library. A std distribution would not
    // promise that.
    std::mt19937 generator(seed);
    // Each step picks a place from 0 to index, its own included, so an entry may stay where it is.
    // Five entries take four draws, modulo 2, 3, 4 and 5. The number and order of draws must match
    // the amplifier's shuffle for the results to agree.
    for (size_t index = 1; index < order.size(); ++index)
    {
        std::swap(order[index], order[generator() % (index + 1)]);
    }
    return order;
}

// Turns file indices into the form buffers() answers: {2, 0} becomes "300 100".
std::string lengthsOf(const std::vector<int>& order)
{
    std::string out;
    for (int index : order)
    {
        if (!out.empty())
        {
            out += ' ';
        }
        out += std::to_string((index + 1) * 100);
    }
    return out;
}

TEST_F(AmplifierTest, ShuffleWithAFixedSeedGivesTheFisherYatesOrder)
{
    playlist("Game", {0, 1, 2, 3, 4}, false);
    const uint32_t seed = 20261226;
    const std::vector<int> expected = shuffled({0, 1, 2, 3, 4}, seed);
    // Guards the test itself: with a seed that left the order unchanged, a shuffle that did
    // nothing would also pass.
    ASSERT_NE(expected, (std::vector<int>{0, 1, 2, 3, 4}));

    // The seed has to be set before the shuffle that is to use it.
    setShuffleSeed(seed);
    ASSERT_TRUE(m_amplifier->shuffle(str("Game")));
    EXPECT_EQ(m_system.journalText(), "") << "shuffling starts nothing";
    EXPECT_EQ(m_amplifier->getPlaying(), "Game");
    m_amplifier->playCurrentTrack();
    std::string order = buffers();
    // The first track was loaded by playCurrentTrack, so four frames bring the other four. Each
    // frame lasts as long as the track now playing: for index 2 that is (2 + 1) × 100 = 300 ms.
    for (size_t index = 0; index + 1 < expected.size(); ++index)
    {
        order += ' ';
        order += run(1, (expected[index] + 1) * 100.f);
    }
    EXPECT_EQ(order, lengthsOf(expected));
}

TEST_F(AmplifierTest, APlaylistThatAsksForShufflingIsShuffledAtLoad)
{
    playlist("Game", {0, 1, 2, 3}, true, true);
    const uint32_t seed = 7;
    setShuffleSeed(seed);
    m_amplifier->playPlaylist(str("Game"));
    // Only the first track is compared: the braces make a list of one element from the expected
    // order.
    EXPECT_EQ(buffers(), lengthsOf({shuffled({0, 1, 2, 3}, seed)[0]}));
}

TEST_F(AmplifierTest, OneTrackShuffleAndReset)
{
    playlist("One", {3}, true);
    setShuffleSeed(1);
    // With a single entry there is nothing to swap, yet the call must succeed and select the
    // playlist.
    ASSERT_TRUE(m_amplifier->shuffle(str("One")));
    EXPECT_EQ(m_amplifier->getPlaying(), "One");
    EXPECT_EQ(m_amplifier->getNumTracks(), 1u);
    m_amplifier->playCurrentTrack();
    EXPECT_EQ(buffers(), "400");

    // The reset empties the list and its name and also ends the source that was playing.
    m_amplifier->resetPlayList();
    EXPECT_EQ(m_amplifier->getNumTracks(), 0u);
    EXPECT_TRUE(m_amplifier->getPlaying().empty());
    EXPECT_EQ(m_system.liveSources(), 0u);
    m_amplifier->playCurrentTrack();
    EXPECT_EQ(run(2, 500.f), "");
}
} // namespace
} // namespace Ostrel::Tests
