#pragma once

// Shared pieces of the codec tests: streams over memory, the kernel with the archive and codec services,
// fixtures made by real tools at test time.

#include "Codecs/CodecEngine.h"
#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Core/FactoryPool.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
// An input stream over its own copy of some bytes; an optional file time.
class MemoryInput final : public InputStreamInterface
{
public:
    void assign(const std::string& bytes)
    {
        m_bytes = bytes;
        m_position = 0;
    }
    void setTime(uint64_t time)
    {
        m_time = time;
        m_hasTime = true;
    }

    size_t read(void* buffer, size_t count) override
    {
        const size_t n = std::min(count, m_bytes.size() - m_position);
        if (n != 0)
        {
            std::memcpy(buffer, m_bytes.data() + m_position, n);
        }
        m_position += n;
        return n;
    }
    bool seek(size_t position) override
    {
        if (position > m_bytes.size())
        {
            return false;
        }
        m_position = position;
        return true;
    }
    size_t tell() const override { return m_position; }
    size_t size() const override { return m_bytes.size(); }
    bool time(uint64_t& out) const override
    {
        if (m_hasTime)
        {
            out = m_time;
        }
        return m_hasTime;
    }

private:
    std::string m_bytes;
    size_t m_position = 0;
    uint64_t m_time = 0;
    bool m_hasTime = false;
};

// An output stream that keeps what was written; it can be told to refuse writes, every one or those after
// the first `acceptedWrites`.
class MemoryOutput final : public OutputStreamInterface
{
public:
    bool write(const void* data, size_t size) override
    {
        if (failWrites || acceptedWrites == 0)
        {
            return false;
        }
        --acceptedWrites;
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    bool flush() override
    {
        ++flushes;
        return true;
    }

    std::string bytes;
    bool failWrites = false;
    size_t acceptedWrites = SIZE_MAX;
    int flushes = 0;
};

// Makes memory streams; it must outlive every stream it made.
class MemoryStreams
{
public:
    intrusive_ptr<MemoryInput> input(const std::string& bytes)
    {
        intrusive_ptr<MemoryInput> stream(static_cast<MemoryInput*>(m_inputs.createObject()));
        stream->assign(bytes);
        return stream;
    }
    intrusive_ptr<MemoryOutput> output()
    {
        return intrusive_ptr<MemoryOutput>(static_cast<MemoryOutput*>(m_outputs.createObject()));
    }

private:
    FactoryDefault<MemoryInput> m_inputs;
    FactoryDefault<MemoryOutput> m_outputs;
};

// The test kernel with "ArchiveService" and "CodecService" registered.
class CodecKernel
{
public:
    CodecKernel()
    {
        createArchiveService(&archive);
        kernel.provider()->registerService("ArchiveService", archive);
        createCodecEngine(&codecs);
        kernel.provider()->registerService("CodecService", codecs);
    }
    ~CodecKernel()
    {
        kernel.provider()->unregisterService("CodecService");
        destroyCodecEngine(codecs);
        kernel.provider()->unregisterService("ArchiveService");
        destroyArchiveService(archive);
    }

    ServiceProviderInterface* provider() const { return kernel.provider(); }
    CaptureLogger& logger() { return kernel.logger(); }
    const_string str(const char* text) const { return kernel.str(text); }

    TestKernel kernel;
    ArchiveServiceInterface* archive = nullptr;
    CodecServiceInterface* codecs = nullptr;
};

inline std::string bytesOf(const std::vector<unsigned char>& data)
{
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}
} // namespace Ostrel::Tests

#include "Codecs/ImageCodecPlugin.h"
#include "Codecs/ImageCodecInterface.h"
#include "Codecs/PickCodecInterface.h"

#include <cstdio>
#include <random>

namespace Ostrel::Tests
{
// Runs a shell command and answers its standard output (empty when it fails).
inline std::string capture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return out;
    }
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) != 0)
    {
        out.append(chunk, got);
    }
    if (pclose(pipe) != 0)
    {
        out.clear();
    }
    return out;
}

inline std::string randomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
    {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// The codec kernel with the engine's image and hit-mask codecs registered by their plug-in.
class ImageCodecKernel : public CodecKernel
{
public:
    ImageCodecKernel()
    {
        createImageCodecPlugin(&plugin);
        plugin->initialize(provider());
    }
    ~ImageCodecKernel() { plugin->finalize(); }

    // A decoder of the type on a memory stream over the bytes; null when it refuses them.
    ImageDecoderInterfacePtr image(const char* type, const std::string& bytes)
    {
        return createDecoderT<ImageDecoderInterface>(codecs, str(type), streams.input(bytes));
    }
    PickDecoderInterfacePtr pick(const std::string& bytes)
    {
        return createDecoderT<PickDecoderInterface>(codecs, str("hitPick"), streams.input(bytes));
    }

    PluginInterface* plugin = nullptr;
    // Declared after the plug-in's use so that streams outlive every codec a test holds.
    MemoryStreams streams;
};

inline ImageCodecOptions imageOptions(uint32_t pitch, uint32_t channels, uint32_t flags = 0)
{
    ImageCodecOptions options;
    options.flags = flags;
    options.pitch = pitch;
    options.channels = channels;
    return options;
}
} // namespace Ostrel::Tests
