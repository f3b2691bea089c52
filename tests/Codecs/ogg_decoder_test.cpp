// The Ogg Vorbis decoder on files made at test time by sox, checked against oggdec's own decoding, and
// the sound codec plug-in that registers it.

#include "Codecs/CodecTestSupport.h"
#include "Codecs/SoundCodecPlugin.h"
#include "Codecs/SoundDecoderOGGVorbis.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The files of the suite, made once.
class OggFiles
{
public:
    OggFiles()
    {
        const std::string dir = m_dir.str();
        m_ok =
            runCommand("sox -n -r 44100 -c 2 '" + dir + "/tone.ogg' synth 2.5 sine 440 2>/dev/null") == 0 &&
            runCommand("oggdec -Q -R -o '" + dir + "/tone.raw' '" + dir + "/tone.ogg'") == 0 &&
            runCommand("sox -n -r 22050 -c 1 '" + dir + "/mono.ogg' synth 0.5 sine 440 2>/dev/null") == 0 &&
            runCommand("sox -n -r 44100 -c 6 '" + dir + "/six.ogg' synth 0.5 sine 440 2>/dev/null") == 0 &&
            runCommand("sox -n -r 22050 -c 2 '" + dir + "/slow.ogg' synth 2 sine 440 2>/dev/null") == 0 &&
            runCommand("sox -n -r 44100 -c 2 '" + dir + "/long.ogg' synth 10 sine 440 2>/dev/null") == 0;
        m_tone = readFile(m_dir.path() / "tone.ogg");
        m_raw = readFile(m_dir.path() / "tone.raw");
    }

    bool ok() const { return m_ok && !m_tone.empty() && !m_raw.empty(); }
    const std::string& tone() const { return m_tone; }
    const std::string& raw() const { return m_raw; }
    std::string file(const char* name) const { return readFile(m_dir.path() / name); }

private:
    TempDir m_dir;
    bool m_ok = false;
    std::string m_tone;
    std::string m_raw;
};

// The byte offsets of the Ogg pages of a file, and its end.
std::vector<size_t> oggPages(const std::string& bytes)
{
    std::vector<size_t> pages;
    size_t offset = 0;
    while (offset + 27 <= bytes.size() && bytes.compare(offset, 4, "OggS") == 0)
    {
        pages.push_back(offset);
        const size_t segments = static_cast<unsigned char>(bytes[offset + 26]);
        size_t length = 27 + segments;
        for (size_t index = 0; index != segments && offset + 27 + index < bytes.size(); ++index)
        {
            length += static_cast<unsigned char>(bytes[offset + 27 + index]);
        }
        offset += length;
    }
    pages.push_back(offset);
    return pages;
}

// The checksum of an Ogg page (CRC-32 of polynomial 0x04C11DB7, not reflected, from 0), over the page with
// its checksum field zero.
uint32_t oggChecksum(const std::string& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page)
    {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit != 8; ++bit)
        {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// The page with its sequence number replaced and its checksum made again.
std::string renumberedPage(std::string page, uint32_t sequence)
{
    for (int i = 0; i != 4; ++i)
    {
        page[18 + i] = static_cast<char>(sequence >> (8 * i));
        page[22 + i] = 0;
    }
    const uint32_t crc = oggChecksum(page);
    for (int i = 0; i != 4; ++i)
    {
        page[22 + i] = static_cast<char>(crc >> (8 * i));
    }
    return page;
}

// The stereo tone with `holes` gaps in a row inside its audio: after its first two audio pages (vorbisfile
// reads past any gap before the first page that gives a position while it opens the file), so many empty
// pages (no granule position, no segment) whose sequence numbers each skip one, so that every one reads as
// a hole; then the rest of the audio, numbered on from the last without a gap.
std::string toneWithHoles(const std::string& tone, uint32_t holes)
{
    const std::vector<size_t> pages = oggPages(tone);
    // The header pages are those whose granule position is 0.
    size_t audio = 0;
    while (audio + 1 < pages.size() && tone.compare(pages[audio] + 6, 8, std::string(8, '\0')) == 0)
    {
        ++audio;
    }
    const size_t rest = audio + 2;
    std::string out = tone.substr(0, pages[rest]);
    std::string empty = tone.substr(0, 26) + std::string(1, '\0');
    empty[5] = 0;
    empty.replace(6, 8, std::string(8, '\xFF'));
    uint32_t sequence = static_cast<uint32_t>(rest) - 1;
    for (uint32_t hole = 0; hole != holes; ++hole)
    {
        sequence += 2;
        out += renumberedPage(empty, sequence);
    }
    for (size_t page = rest; page + 1 < pages.size(); ++page)
    {
        out += renumberedPage(tone.substr(pages[page], pages[page + 1] - pages[page]), ++sequence);
    }
    return out;
}

const OggFiles& files()
{
    static OggFiles s_files;
    return s_files;
}

class OggDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(files().ok()) << "sox or oggdec failed"; }

    void TearDown() override { m_decoder.reset(); }

    // A decoder on a copy of the bytes; null when it refuses them.
    SoundDecoderOGGVorbis* open(const std::string& bytes)
    {
        m_decoder = static_cast<SoundDecoderOGGVorbis*>(m_factory.createObject());
        if (!m_decoder->initialize(m_kernel.provider(), m_streams.input(bytes)))
        {
            m_decoder.reset();
        }
        return m_decoder.get();
    }

    // Decodes to the end in blocks of the size; stops after a bound so that a decoder that never ends
    // fails the test instead of hanging it.
    static std::string decodeAll(SoundDecoderInterface* decoder, size_t block, size_t maxCalls = 100000)
    {
        std::string out;
        std::vector<char> buffer(block);
        for (size_t call = 0; call != maxCalls; ++call)
        {
            size_t n = decoder->decode(buffer.data(), buffer.size());
            if (n == 0)
            {
                return out;
            }
            out.append(buffer.data(), n);
        }
        ADD_FAILURE() << "decode did not end";
        return out;
    }

    CodecKernel m_kernel;
    MemoryStreams m_streams;
    FactoryDefault<SoundDecoderOGGVorbis> m_factory;
    intrusive_ptr<SoundDecoderOGGVorbis> m_decoder;
};

TEST_F(OggDecoderTest, StereoFileReportsItsDataAndDecodesLikeOggdec)
{
    SoundDecoderOGGVorbis* decoder = open(files().tone());
    ASSERT_NE(decoder, nullptr) << m_kernel.logger().text();
    const SoundCodecDataInfo* info = decoder->getCodecDataInfo();
    EXPECT_EQ(info->size, 441000u);
    EXPECT_EQ(info->frequency, 44100u);
    EXPECT_EQ(info->channels, 2u);
    EXPECT_FLOAT_EQ(info->length, 2500.f);
    EXPECT_TRUE(decoder->setOptions(nullptr));

    // An odd block size: samples split across calls still come out whole.
    std::string pcm = decodeAll(decoder, 4099);
    ASSERT_EQ(pcm.size(), files().raw().size());
    EXPECT_TRUE(pcm == files().raw()) << "decoded samples differ from oggdec's";
    EXPECT_FLOAT_EQ(decoder->tell(), 2500.f);
    EXPECT_EQ(m_kernel.logger().text(), "");
}

TEST_F(OggDecoderTest, BufferLargerThanWhatIsLeftAnswersTheRestThenZero)
{
    SoundDecoderOGGVorbis* decoder = open(files().tone());
    ASSERT_NE(decoder, nullptr);
    std::vector<char> buffer(500000);
    EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 441000u);
    EXPECT_EQ(decoder->decode(buffer.data(), buffer.size()), 0u);
    EXPECT_LE(decoder->tell(), decoder->getCodecDataInfo()->length);
}

TEST_F(OggDecoderTest, SeekLandsOnTheSampleAndPastTheEndFails)
{
    SoundDecoderOGGVorbis* decoder = open(files().tone());
    ASSERT_NE(decoder, nullptr);

    ASSERT_TRUE(decoder->seek(1000.f));
    EXPECT_NEAR(decoder->tell(), 1000.f, 0.05f);
    std::string rest = decodeAll(decoder, 8192);
    const size_t offset = 44100 * 4; // one second of stereo 16-bit samples
    ASSERT_EQ(rest.size(), files().raw().size() - offset);
    EXPECT_TRUE(rest == files().raw().substr(offset)) << "samples after the seek differ";

    ASSERT_TRUE(decoder->seek(2500.f)) << "the length itself is a valid position";
    char byte = 0;
    EXPECT_EQ(decoder->decode(&byte, 1), 0u);

    ASSERT_TRUE(decoder->seek(400.f));
    const float before = decoder->tell();
    m_kernel.logger().clear();
    EXPECT_FALSE(decoder->seek(2501.f));
    EXPECT_TRUE(
        m_kernel.logger().contains("SoundDecoderOGGVorbis::seek timing 2501.000000 > total 2500.000000"))
        << m_kernel.logger().text();
    EXPECT_FLOAT_EQ(decoder->tell(), before);

    m_kernel.logger().clear();
    EXPECT_FALSE(decoder->seek(-1.f));
    EXPECT_TRUE(m_kernel.logger().contains("SoundDecoderOGGVorbis::seek timing -1.000000 error"));
    EXPECT_FLOAT_EQ(decoder->tell(), before);
}

TEST_F(OggDecoderTest, OtherChannelCountsAreRefused)
{
    struct Case
    {
        const char* file;
        const char* line;
    };
    const Case cases[] = {
        {"mono.ogg", "SoundDecoderOGGVorbis::_initialize invalid channels 1 need 2"},
        {"six.ogg", "SoundDecoderOGGVorbis::_initialize invalid channels 6 need 2"},
    };
    for (const Case& c : cases)
    {
        m_kernel.logger().clear();
        EXPECT_EQ(open(files().file(c.file)), nullptr) << c.file;
        EXPECT_TRUE(m_kernel.logger().contains(c.line)) << m_kernel.logger().text();
    }
}

TEST_F(OggDecoderTest, ChainedFilesKeepTheFirstLinksChannelsAndRate)
{
    // Files joined one after the other decode as one stream: a link after the first of another channel
    // count or rate is refused, a link of the same kind decodes on after the first.
    const std::string& tone = files().tone();
    const struct
    {
        std::string bytes;
        const char* line;
    } chains[] = {
        {tone + files().file("mono.ogg"), "SoundDecoderOGGVorbis::_initialize invalid channels 1 need 2"},
        {tone + files().file("slow.ogg"),
         "SoundDecoderOGGVorbis::_initialize link 1 rate 22050 differs from the first link's 44100"},
    };
    for (const auto& chain : chains)
    {
        m_kernel.logger().clear();
        EXPECT_EQ(open(chain.bytes), nullptr) << chain.line;
        EXPECT_TRUE(m_kernel.logger().contains(chain.line)) << m_kernel.logger().text();
    }

    // The 2.5 s tone, then 10 s more of the same kind.
    SoundDecoderOGGVorbis* decoder = open(tone + files().file("long.ogg"));
    ASSERT_NE(decoder, nullptr) << m_kernel.logger().text();
    EXPECT_EQ(decoder->getCodecDataInfo()->size, 441000u + 1764000u);
    EXPECT_FLOAT_EQ(decoder->getCodecDataInfo()->length, 12500.f);
    const std::string pcm = decodeAll(decoder, 8192);
    EXPECT_EQ(pcm.size(), 441000u + 1764000u);
    EXPECT_TRUE(pcm.compare(0, files().raw().size(), files().raw()) == 0);
}

TEST_F(OggDecoderTest, BrokenFilesFailCleanly)
{
    const std::string& tone = files().tone();
    std::string garbage(4096, '\x5a');
    std::string corrupted = tone;
    for (size_t index = corrupted.size() / 3; index < corrupted.size() / 3 + 600; ++index)
    {
        corrupted[index] = static_cast<char>(corrupted[index] ^ 0xa5);
    }
    std::string corruptedHeader = tone;
    for (size_t index = 40; index < 200; ++index)
    {
        corruptedHeader[index] = static_cast<char>(index);
    }

    // Not Ogg Vorbis at all, or its headers cut or damaged: refused at once.
    for (const std::string& bytes : {std::string(), garbage, tone.substr(0, 100), corruptedHeader})
    {
        m_kernel.logger().clear();
        EXPECT_EQ(open(bytes), nullptr);
        EXPECT_TRUE(m_kernel.logger().contains("SoundDecoderOGGVorbis::_initialize invalid"))
            << m_kernel.logger().text();
    }

    // A lost page in the middle of the audio is a gap: decoding goes on after it to the end.
    const std::string longTone = files().file("long.ogg");
    std::vector<size_t> pages = oggPages(longTone);
    ASSERT_GE(pages.size(), 8u);
    const size_t lost = pages.size() / 2;
    std::string gap = longTone.substr(0, pages[lost]) + longTone.substr(pages[lost + 1]);
    {
        SoundDecoderOGGVorbis* decoder = open(gap);
        ASSERT_NE(decoder, nullptr) << m_kernel.logger().text();
        std::string pcm = decodeAll(decoder, 4096);
        EXPECT_GT(pcm.size(), 441000u * 4 * 7 / 10) << "decoding stopped at the gap";
        EXPECT_LT(pcm.size(), 441000u * 4);
    }

    // Cut in the middle, or damaged in the audio: what can be decoded comes out and decoding ends.
    struct Broken
    {
        std::string bytes;
        size_t atLeast;
    };
    for (const Broken& broken : {Broken{tone.substr(0, tone.size() / 2), 0}, Broken{corrupted, 300000}})
    {
        SoundDecoderOGGVorbis* decoder = open(broken.bytes);
        if (decoder == nullptr)
        {
            continue;
        }
        std::string pcm = decodeAll(decoder, 4096);
        EXPECT_GE(pcm.size(), broken.atLeast) << m_kernel.logger().text();
        EXPECT_LE(pcm.size(), size_t(decoder->getCodecDataInfo()->size) + 4096);
        EXPECT_LE(decoder->tell(), decoder->getCodecDataInfo()->length);
        EXPECT_EQ(pcm.size() % 4, 0u);
    }
}

TEST_F(OggDecoderTest, HolesInARowEndTheDecodeAfter1024)
{
    // 1024 holes in a row are gaps like any other: the audio after them decodes. One more and the data is
    // taken as unreadable: the decode answers 0 with its line instead of reading on.
    const struct
    {
        uint32_t holes;
        bool decodes;
    } cases[] = {{1024, true}, {1025, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.holes);
        SoundDecoderOGGVorbis* decoder = open(toneWithHoles(files().tone(), c.holes));
        ASSERT_NE(decoder, nullptr) << m_kernel.logger().text();
        m_kernel.logger().clear();
        std::vector<char> buffer(500000);
        const size_t decoded = decoder->decode(buffer.data(), buffer.size());
        if (c.decodes)
        {
            EXPECT_GT(decoded, 441000u * 9 / 10) << m_kernel.logger().text();
            EXPECT_FALSE(m_kernel.logger().contains("SoundDecoderOGGVorbis::decode ov_read return"));
        }
        else
        {
            EXPECT_EQ(decoded, 0u);
            EXPECT_TRUE(m_kernel.logger().contains("SoundDecoderOGGVorbis::decode ov_read return [-3]"))
                << m_kernel.logger().text();
        }
    }
}

TEST(SoundCodecPlugin, RegistersBothTypesAndFinalizeUnregistersThem)
{
    ASSERT_TRUE(files().ok());
    CodecKernel kernel;
    MemoryStreams streams;
    PluginInterface* plugin = nullptr;
    EXPECT_FALSE(createSoundCodecPlugin(nullptr));
    ASSERT_TRUE(createSoundCodecPlugin(&plugin));
    ASSERT_TRUE(plugin->initialize(kernel.provider()));

    for (const char* type : {"ogvSound", "oggSound"})
    {
        DecoderInterfacePtr decoder =
            kernel.codecs->createDecoder(kernel.str(type), streams.input(files().tone()));
        ASSERT_NE(decoder, nullptr) << type;
        auto* sound = dynamic_cast<SoundDecoderOGGVorbis*>(decoder.get());
        ASSERT_NE(sound, nullptr) << type;
        EXPECT_EQ(sound->getCodecDataInfo()->size, 441000u);
    }
    // A file the decoder refuses gives no decoder.
    EXPECT_EQ(kernel.codecs->createDecoder(kernel.str("oggSound"), streams.input("not a sound")), nullptr);

    plugin->finalize();
    kernel.logger().clear();
    for (const char* type : {"oggSound", "ogvSound"})
    {
        EXPECT_EQ(kernel.codecs->createDecoder(kernel.str(type), streams.input(files().tone())), nullptr);
        EXPECT_TRUE(
            kernel.logger().contains(std::string("CodecEngine::createDecoder not found codec ") + type));
    }
}
} // namespace
