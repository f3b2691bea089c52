/*
 * Loads particle files into emitter containers and keeps a per-frame particle budget. A load runs
 * in a fixed order: the file service opens a stream, readFile_ copies it whole into the buffer
 * shared by the process, and the particle system builds a container from those bytes. Both
 * services are looked up at the time of the call, so a missing one makes that call fail, not the
 * construction. The budget is separate from loading: update refills it and renderParticlesCount
 * only computes from it.
 */
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Services/ParticleServiceInterface.h"

#include <new>
#include <stdexcept>
#include <vector>

namespace Ostrel
{
namespace
{
constexpr int32_t MaxParticlesCount = 2000;

// One buffer for every particle file read, shared by the process: made on first use, its capacity only
// grows, so loading many files allocates only when a larger one comes. Main thread only.
std::vector<unsigned char>& particleFileBuffer()
{
    static std::vector<unsigned char> buffer;
    return buffer;
}

class ParticleEngine final : public ServiceBase<ParticleServiceInterface>
{
public:
    bool flushEmitter(const gx::mat4f& world, ParticleEmitterInterface* emitter, ParticleMesh* meshes,
                      ParticleVertices* vertices, uint32_t maxParticle, EmitterRenderFlush& flush) override
    {
        ParticleSystemInterface* system = getService<ParticleSystemInterface>(m_serviceProvider);
        if (system == nullptr)
        {
            return false;
        }
        return system->flushEmitter(world, emitter, meshes, vertices, maxParticle, flush);
    }

    // Before the first update the budget is 0, so a count of 50 answers -50; afterwards it answers
    // 2000 - 50 = 1950. The result is not clamped.
    int32_t renderParticlesCount(int32_t count) override { return m_renderParticleCount - count; }

    ParticleEmitterContainerInterfacePtr createEmitterContainerFromFile(const const_string& category,
                                                                        const const_string& path) override
    {
        auto* fileService = getService<FileServiceInterface>(m_serviceProvider);
        InputStreamInterfacePtr stream =
            fileService != nullptr ? fileService->openInputFile(category, path) : InputStreamInterfacePtr();
        if (stream == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ParticleEngine %s can't open file %s", category.c_str(), path.c_str());
            return ParticleEmitterContainerInterfacePtr();
        }

        if (!readFile_(stream))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ParticleEngine can't create emitter container '%s'", path.c_str());
            return ParticleEmitterContainerInterfacePtr();
        }
        // The bytes are in the buffer now, so this reference to the stream is dropped before the
        // particle system is called.
        stream = nullptr;

        ParticleSystemInterface* system = getService<ParticleSystemInterface>(m_serviceProvider);
        // readFile_ resized the buffer to this file, so size() is the file's length even when an
        // earlier, larger file left more capacity.
        const std::vector<unsigned char>& buffer = particleFileBuffer();
        ParticleEmitterContainerInterfacePtr container =
            system != nullptr ? system->createEmitterContainerFromMemory(path, buffer.data(), buffer.size())
                              : ParticleEmitterContainerInterfacePtr();
        if (container == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ParticleEngine can't create emitter container '%s'", path.c_str());
            return ParticleEmitterContainerInterfacePtr();
        }
        return container;
    }

    int32_t getMaxParticlesCount() const override { return m_maxParticleCount; }

    void update() override { m_renderParticleCount = m_maxParticleCount; }

private:
    // Reads the whole stream into the shared buffer. An empty file, one too large to hold, or one that
    // delivers fewer bytes than its size, is refused: the particle system must never see bytes left from an
    // earlier file.
    static bool readFile_(const InputStreamInterfacePtr& stream)
    {
        size_t size = stream->size();
        if (size == 0)
        {
            return false;
        }
        std::vector<unsigned char>& buffer = particleFileBuffer();
        // resize throws length_error for a size beyond what a vector can hold and bad_alloc when
        // memory runs out; both become a refusal of the file.
        try
        {
            buffer.resize(size);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        catch (const std::length_error&)
        {
            return false;
        }
        size_t done = 0;
        // A read may deliver less than asked, so the next one continues behind it: 10000 bytes may
        // come as 4096, 4096 and 1808. A read of 0 ends the loop, which would otherwise spin for
        // ever on a stream that stops short.
        while (done != size)
        {
            size_t delivered = stream->read(buffer.data() + done, size - done);
            if (delivered == 0)
            {
                break;
            }
            done += delivered;
        }
        return done == size;
    }

    int32_t m_maxParticleCount = MaxParticlesCount;
    int32_t m_renderParticleCount = 0;
};
} // namespace

bool createParticleEngine(ParticleServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new ParticleEngine();
    return true;
}

void destroyParticleEngine(ParticleServiceInterface* service)
{
    // The interface's destructor is protected and not virtual, so the delete goes through the
    // concrete class; the pointer must come from createParticleEngine.
    delete static_cast<ParticleEngine*>(service);
}
} // namespace Ostrel
