#include "Codecs/SoundDecoderOGGVorbis.h"

#include "Kernel/Log/Logger.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace Ostrel
{
namespace
{
constexpr uint32_t Channels = 2;
constexpr int BytesPerSample = 2;

// A broken stream may report gaps one after the other; past this many in a row without any sample the
// data is taken as unreadable rather than decoded on forever.
constexpr int MaxHolesInARow = 1024;

size_t readCallback(void* ptr, size_t size, size_t count, void* datasource)
{
    auto* stream = static_cast<InputStreamInterface*>(datasource);
    if (size == 0 || count == 0)
    {
        return 0;
    }
    if (count > SIZE_MAX / size)
    {
        count = SIZE_MAX / size;
    }
    // vorbisfile reads bytes (size 1); whole items are answered for any other size.
    return stream->read(ptr, size * count) / size;
}

int seekCallback(void* datasource, ogg_int64_t offset, int whence)
{
    auto* stream = static_cast<InputStreamInterface*>(datasource);
    ogg_int64_t base = 0;
    switch (whence)
    {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<ogg_int64_t>(stream->tell());
        break;
    case SEEK_END:
        base = static_cast<ogg_int64_t>(stream->size());
        break;
    default:
        return -1;
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
    {
        return -1;
    }
    return stream->seek(static_cast<size_t>(base + offset)) ? 0 : -1;
}

int closeCallback(void* /*datasource*/)
{
    // The decoder releases its stream itself.
    return 0;
}

long tellCallback(void* datasource)
{
    auto* stream = static_cast<InputStreamInterface*>(datasource);
    return static_cast<long>(stream->tell());
}

const ov_callbacks s_callbacks = {&readCallback, &seekCallback, &closeCallback, &tellCallback};
} // namespace

SoundDecoderOGGVorbis::~SoundDecoderOGGVorbis()
{
    clear_();
}

void SoundDecoderOGGVorbis::clear_()
{
    if (m_open)
    {
        ov_clear(&m_oggVorbisFile);
        m_open = false;
    }
}

bool SoundDecoderOGGVorbis::_initialize()
{
    clear_();
    if (m_stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundDecoderOGGVorbis::_initialize invalid stream");
        return false;
    }

    int result = ov_open_callbacks(m_stream.get(), &m_oggVorbisFile, nullptr, 0, s_callbacks);
    if (result < 0)
    {
        // vorbisfile has cleared its state itself.
        LOGGER_ERROR(m_serviceProvider)
        ("SoundDecoderOGGVorbis::_initialize invalid ov_open_callbacks [%d]", result);
        return false;
    }
    m_open = true;

    vorbis_info* info = ov_info(&m_oggVorbisFile, -1);
    if (info == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundDecoderOGGVorbis::_initialize invalid ov_info");
        clear_();
        return false;
    }
    // Every link must be stereo, the first one included. A chained file (files joined one after the other)
    // decodes link after link into one sample stream: a later link of another channel count or rate would
    // be played as if it were the first's.
    const long links = ov_streams(&m_oggVorbisFile);
    for (long link = 0; link < links; ++link)
    {
        const vorbis_info* linkInfo = ov_info(&m_oggVorbisFile, static_cast<int>(link));
        if (linkInfo == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("SoundDecoderOGGVorbis::_initialize invalid ov_info");
            clear_();
            return false;
        }
        if (linkInfo->channels != static_cast<int>(Channels))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("SoundDecoderOGGVorbis::_initialize invalid channels %d need %d", linkInfo->channels, Channels);
            clear_();
            return false;
        }
        if (linkInfo->rate != info->rate)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("SoundDecoderOGGVorbis::_initialize link %ld rate %ld differs from the first link's %ld", link,
             linkInfo->rate, info->rate);
            clear_();
            return false;
        }
    }

    ogg_int64_t frames = ov_pcm_total(&m_oggVorbisFile, -1);
    double seconds = ov_time_total(&m_oggVorbisFile, -1);
    if (frames < 0 || seconds < 0.0 || info->rate <= 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundDecoderOGGVorbis::_initialize invalid length [%lld]", static_cast<long long>(frames));
        clear_();
        return false;
    }

    // A length whose bytes do not fit 32 bits is announced as the most that does.
    const uint64_t bytes = static_cast<uint64_t>(frames) * Channels * BytesPerSample;
    m_dataInfo.size = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
    m_dataInfo.frequency = static_cast<uint32_t>(info->rate);
    m_dataInfo.channels = Channels;
    m_dataInfo.length = static_cast<float>(seconds * 1000.0);
    return true;
}

size_t SoundDecoderOGGVorbis::decode(void* buffer, size_t bufferSize)
{
    if (!m_open || buffer == nullptr)
    {
        return 0;
    }

    char* out = static_cast<char*>(buffer);
    size_t total = 0;
    // Whole sample frames only: vorbisfile refuses a request smaller than one frame.
    const size_t frameBytes = Channels * BytesPerSample;
    size_t remaining = bufferSize - bufferSize % frameBytes;
    int holes = 0;
    while (remaining != 0)
    {
        const size_t most = INT_MAX - INT_MAX % frameBytes;
        const int length = static_cast<int>(remaining > most ? most : remaining);
        int bitstream = 0;
        long count = ov_read(&m_oggVorbisFile, out + total, length, 0, BytesPerSample, 1, &bitstream);
        if (count == OV_HOLE && ++holes <= MaxHolesInARow)
        {
            // A gap in the data (a lost or damaged page): decoding goes on after it.
            continue;
        }
        if (count < 0)
        {
            LOGGER_ERROR(m_serviceProvider)("SoundDecoderOGGVorbis::decode ov_read return [%ld]", count);
            return 0;
        }
        if (count == 0)
        {
            break;
        }
        holes = 0;
        total += static_cast<size_t>(count);
        remaining -= static_cast<size_t>(count);
    }
    return total;
}

bool SoundDecoderOGGVorbis::seek(float timing)
{
    if (timing > m_dataInfo.length)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundDecoderOGGVorbis::seek timing %f > total %f", timing, m_dataInfo.length);
        return false;
    }
    int result = OV_EINVAL;
    if (m_open && timing >= m_dataInfo.length)
    {
        // vorbisfile's time seek refuses the very end, which is a valid position: the last sample is
        // sought instead.
        result = ov_pcm_seek(&m_oggVorbisFile, ov_pcm_total(&m_oggVorbisFile, -1));
    }
    else if (m_open && timing >= 0.f)
    {
        result = ov_time_seek(&m_oggVorbisFile, static_cast<double>(timing) * 0.001);
    }
    if (result != 0)
    {
        LOGGER_ERROR(m_serviceProvider)("SoundDecoderOGGVorbis::seek timing %f error %d", timing, result);
        return false;
    }
    return true;
}

float SoundDecoderOGGVorbis::tell() const
{
    if (!m_open)
    {
        return 0.f;
    }
    // vorbisfile's query takes a non-const state but does not change it.
    double seconds = ov_time_tell(const_cast<OggVorbis_File*>(&m_oggVorbisFile));
    float timing = static_cast<float>(seconds * 1000.0);
    if (!(timing > 0.f))
    {
        return 0.f;
    }
    return timing < m_dataInfo.length ? timing : m_dataInfo.length;
}
} // namespace Ostrel
