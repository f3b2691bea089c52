// Sound and playlist resources from resource files of a real pack (tools/make_metadata.py), with Ogg
// Vorbis files made by sox: the codec a sound gets at conversion, its validation with the streaming
// advice, a playlist's tracks, and the music amplifier playing a real playlist.

#include "Movie/SoundEmitterKernel.h"
#include "Services/Music/AmplifierServiceInterface.h"
#include "Services/RecordingSoundSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// Loads sound and playlist records into a kernel, then checks the fields of the built resources
// and the exact lines they logged. The fixture runs on a real sound service: its tests write the
// pack files a case needs, load the records, look each resource up by name and compare the log,
// which all steps of a test share. The amplifier test stands apart. It builds its own kernel over
// the recording sound system, advances playback with frames of chosen length and reads the order
// of tracks from the journal, so it must also take its services down itself.
class SoundResourceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(kernel.createOpenALSoundService()) << kernel.errors(); }

    std::vector<std::string> errorLines() const { return kernel.linesAt(LM_ERROR); }
    std::vector<std::string> warningLines() const { return kernel.linesAt(LM_WARNING); }

    SoundEmitterKernel kernel;
};

// Logged lines end in a newline that the expected texts leave out. Only trailing newlines go: the
// one inside the two-line streaming advice stays. The empty check comes first because back() on an
// empty string is undefined.
std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == '\n')
    {
        text.pop_back();
    }
    return text;
}
} // namespace

TEST_F(SoundResourceTest, ConversionTakesTheCodecOfTheExtensionOrAsksForOne)
{
    // An empty codec means the resource must end up without one, and an empty line means nothing
    // may be logged as an error.
    struct Row
    {
        const char* name;
        const char* file;
        const char* more;
        const char* codec;
        const char* line;
    };
    // No sound file is written in this test, so the codec can come only from the record and the
    // file name. A named codec makes up for the unknown extension, while a converter that fails
    // leaves the codec empty even for a.ogg.
    const Row rows[] = {
        {"ogg", "a.ogg", "", "oggSound", ""},
        {"unknown", "a.xyz", "", "", "ResourceSound: 'unknown' you must determine codec for file 'a.xyz'"},
        {"named", "a.xyz", "\"CodecType\": \"oggSound\"", "oggSound", ""},
        {"converted", "a.ogg", "\"ConverterType\": \"toOgg\"", "",
         "ResourceSound::convert: 'converted' can't convert 'a.ogg':'toOgg'"},
    };
    for (const Row& row : rows)
    {
        // Loading succeeds for the failing rows too: a codec or conversion error shows only in the
        // log and in the empty codec.
        ASSERT_TRUE(kernel.loadResources({soundRecord(row.name, row.file, row.more)},
                                         std::string(row.name) + ".bin"));
        ResourceSound* sound = kernel.sound(row.name);
        ASSERT_NE(sound, nullptr) << row.name;
        EXPECT_EQ(std::string(sound->getCodecType().c_str()), row.codec) << row.name;
        // The row after a failing one expects no errors, so this relies on the earlier row's line
        // being gone from the log by now.
        const std::vector<std::string> errors = errorLines();
        if (*row.line == '\0')
        {
            EXPECT_TRUE(errors.empty()) << row.name << ": " << kernel.errors();
        }
        else
        {
            ASSERT_EQ(errors.size(), 1u) << row.name << ": " << kernel.errors();
            EXPECT_EQ(trimmed(errors[0]), row.line);
        }
    }
}

TEST_F(SoundResourceTest, RecordFieldsAndDefaults)
{
    ASSERT_TRUE(kernel.loadResources(
        {soundRecord("plain", "a.ogg"),
         soundRecord("set", "b.ogg", "\"DefaultVolume\": 0.25, \"IsStreamable\": true")}));
    const ResourceSound* plain = kernel.sound("plain");
    const ResourceSound* set = kernel.sound("set");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(plain->getDefaultVolume(), 1.f);
    EXPECT_FALSE(plain->isStreamable());
    EXPECT_EQ(set->getDefaultVolume(), 0.25f);
    EXPECT_TRUE(set->isStreamable());
    EXPECT_EQ(set->getFilePath(), "b.ogg");
    // Compiling holds nothing: the resource compiles with its file missing.
    EXPECT_EQ(kernel.resources()->getResource(kernel.str("plain")), plain);
    // The getResource call above took a reference, and that is what compiled the resource.
    EXPECT_TRUE(plain->isCompile());
    // Gives back the reference from getResource. It was the only one, so the count falls to zero
    // and the resource is no longer compiled.
    const_cast<ResourceSound*>(plain)->decrementReference();
    EXPECT_FALSE(plain->isCompile());
}

TEST_F(SoundResourceTest, ValidationAdvisesStreamingOnlyForALongSoundThatIsNotStreamed)
{
    kernel.tone("long.ogg", 2.0);
    kernel.tone("short.ogg", 0.4);
    // The file exists but holds no sound, so validation gets past opening it and fails at the
    // decoder, unlike the missing file.
    kernel.write("pack/text.ogg", "not a sound");
    ASSERT_TRUE(
        kernel.loadResources({soundRecord("long", "long.ogg"), soundRecord("short", "short.ogg"),
                              soundRecord("streamed", "long.ogg", "\"IsStreamable\": true"),
                              soundRecord("missing", "missing.ogg"), soundRecord("text", "text.ogg")}));
    struct Row
    {
        const char* name;
        bool valid;
        const char* warning;
        const char* error;
    };
    // The tone of 2.0 s is 2000 ms, over the 500 ms limit, and the one of 0.4 s is 400 ms, under
    // it. The advice is only a warning: "long" stays valid, and "streamed" uses the same file
    // without being warned.
    const Row rows[] = {
        {"long", true,
         "SoundEngine::_isValid: long setup to stream (time 2000.0000 > 500.0 ms)\nfile - pack:long.ogg", ""},
        {"short", true, "", ""},
        {"streamed", true, "", ""},
        {"missing", false, "", "ResourceSound::_isValid: missing can't open sound file pack:missing.ogg"},
        {"text", false, "", "SoundEngine::_isValid: text can't create sound decoder for file pack:text.ogg"},
    };
    for (const Row& row : rows)
    {
        // Without this, lines from loading or from the row before would count towards this one.
        kernel.logger().clear();
        EXPECT_EQ(kernel.resources()->validResource(kernel.str(row.name)), row.valid) << row.name;
        const std::vector<std::string> warnings = warningLines();
        if (*row.warning == '\0')
        {
            EXPECT_TRUE(warnings.empty()) << row.name;
        }
        else
        {
            ASSERT_EQ(warnings.size(), 1u) << row.name;
            EXPECT_EQ(trimmed(warnings[0]), row.warning);
        }
        const std::vector<std::string> errors = errorLines();
        // A row without an expected error needs an empty log, while a failing row needs its line
        // somewhere among the errors, as other lines may be logged beside it.
        bool found = *row.error == '\0' ? errors.empty() : false;
        for (const std::string& line : errors)
        {
            found = found || trimmed(line) == row.error;
        }
        EXPECT_TRUE(found) << row.name << ": " << kernel.errors();
    }
}

TEST_F(SoundResourceTest, APlaylistLeavesOutAMissingTrackWithOneLine)
{
    kernel.tone("a.ogg", 0.1);
    kernel.tone("c.ogg", 0.1);
    ASSERT_TRUE(kernel.loadResources(
        {"{\"record\": \"Meta_ResourcePlaylist\", \"Name\": \"list\", \"Type\": \"ResourcePlaylist\","
         " \"Tracks\": [{\"Track\": [{\"FilePath\": \"a.ogg\"}, {\"FilePath\": \"b.ogg\"},"
         " {\"FilePath\": \"c.ogg\", \"CodecType\": \"ownCodec\"}]}]}",
         "{\"record\": \"Meta_ResourcePlaylist\", \"Name\": \"flags\", \"Type\": \"ResourcePlaylist\","
         " \"Loop\": false, \"Shuffle\": true}"}));
    const auto* list = kernel.resource<ResourcePlaylist>("list");
    ASSERT_NE(list, nullptr);
    // The record lists three tracks, but b.ogg was never written, so c.ogg moves up to index 1.
    ASSERT_EQ(list->getTracks().size(), 2u);
    EXPECT_EQ(list->getTracks()[0].file, "a.ogg");
    EXPECT_EQ(list->getTracks()[0].codec, "oggSound");
    EXPECT_EQ(list->getTracks()[1].file, "c.ogg");
    EXPECT_EQ(list->getTracks()[1].codec, "ownCodec");
    EXPECT_EQ(list->getTracks()[1].volume, 1.f);
    // The track is returned by address from the resource's own list, and an index equal to the
    // size, here 2, gives null.
    EXPECT_EQ(list->getTrack(1), &list->getTracks()[1]);
    EXPECT_EQ(list->getTrack(2), nullptr);
    EXPECT_TRUE(list->getLoop());
    EXPECT_FALSE(list->getShuffle());
    const std::vector<std::string> errors = errorLines();
    ASSERT_EQ(errors.size(), 1u) << kernel.errors();
    EXPECT_EQ(trimmed(errors[0]), "ResourcePlaylist::loaderTrack_: 'list' sound 'b.ogg' not exist");

    const auto* flags = kernel.resource<ResourcePlaylist>("flags");
    ASSERT_NE(flags, nullptr);
    EXPECT_FALSE(flags->getLoop());
    EXPECT_TRUE(flags->getShuffle());
    EXPECT_TRUE(flags->getTracks().empty());
    EXPECT_EQ(flags->getTrack(0), nullptr);
}

// The music amplifier on a real playlist resource, over the recording sound system whose journal names
// the length of every buffer made.
TEST(SoundPlaylistAmplifier, PlaysTheTracksOfPlaylistResourcesInOrder)
{
    SoundEmitterKernel kernel;
    RecordingSoundSystem system;
    ASSERT_TRUE(kernel.createSoundService(&system));
    AmplifierServiceInterface* amplifier = nullptr;
    ASSERT_TRUE(createAmplifierService(&amplifier));
    amplifier->setServiceProvider(kernel.provider());
    kernel.provider()->registerService("AmplifierService", amplifier);
    kernel.tone("t1.ogg", 0.1);
    kernel.tone("t2.ogg", 0.2);
    // The menu's second track is not in the pack: the amplifier never sees it. The game's list loops.
    ASSERT_TRUE(kernel.loadResources(
        {"{\"record\": \"Meta_ResourcePlaylist\", \"Name\": \"menu\", \"Type\": \"ResourcePlaylist\","
         " \"Loop\": false, \"Tracks\": [{\"Track\": [{\"FilePath\": \"t1.ogg\"}, {\"FilePath\": "
         "\"gone.ogg\"}, {\"FilePath\": \"t2.ogg\"}]}]}",
         "{\"record\": \"Meta_ResourcePlaylist\", \"Name\": \"game\", \"Type\": \"ResourcePlaylist\","
         " \"Tracks\": [{\"Track\": [{\"FilePath\": \"t2.ogg\"}, {\"FilePath\": \"t1.ogg\"}]}]}"}));
    // The lengths of the tracks loaded while the frames run.
    auto play = [&](const char* name, std::initializer_list<float> frames)
    {
        // Drops the calls of the previous playlist, so that the result names only the buffers made
        // from here on.
        system.clearJournal();
        amplifier->playPlaylist(kernel.str(name));
        for (float step : frames)
        {
            kernel.frame(step);
        }
        std::string buffers;
        for (const std::string& call : system.journal())
        {
            // The prefix is seven characters long, so "buffer 100" leaves "100".
            if (call.rfind("buffer ", 0) == 0)
            {
                buffers += (buffers.empty() ? "" : " ") + call.substr(7);
            }
        }
        return buffers;
    };
    // t1 loads at the start, the 100 ms frame ends it and loads t2, and the 200 ms frame ends t2.
    // The list does not loop, so the 500 ms frame loads nothing more.
    EXPECT_EQ(play("menu", {100.f, 200.f, 500.f}), "100 200");
    EXPECT_EQ(amplifier->getNumTracks(), 2u);
    amplifier->stop();
    // The 200 ms frame ends t2 and loads t1, then the 100 ms frame ends t1 and the loop loads t2
    // again, hence the third length.
    EXPECT_EQ(play("game", {200.f, 100.f}), "200 100 200");
    const auto* menu = kernel.resource<ResourcePlaylist>("menu");
    ASSERT_NE(menu, nullptr);
    // Still held although another playlist has played since: the references go only when the
    // amplifier is destroyed.
    EXPECT_EQ(menu->countReference(), 1) << "the playlist holds its resource";
    // Unregistered first, so the provider does not keep a pointer to a destroyed service.
    kernel.provider()->unregisterService("AmplifierService");
    destroyAmplifierService(amplifier);
    EXPECT_EQ(menu->countReference(), 0);
    EXPECT_EQ(kernel.resource<ResourcePlaylist>("game")->countReference(), 0);
    // The recording system is declared after the kernel and so is destroyed before it. The service
    // using it has to go while it still exists.
    kernel.destroySoundService();
}
} // namespace Ostrel::Tests
