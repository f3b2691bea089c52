#pragma once

// The kernel of the sound resource and sound emitter tests: the scene graph's services over the real
// script service with the script API's classes (`NodeScriptKernel`), and beside them the thread service,
// the codec service with the sound codecs and the application's "ogg" extension, the loader, the
// application's node and resource prototypes, the resource manager and the sound service on a sound
// system of the test's choice (OpenAL or the recording one), sound turned on. The temporary folder "pack"
// is the pack; its resource files are written by tools/make_metadata.py, its sounds by sox.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Codecs/CodecEngine.h"
#include "Codecs/SoundCodecPlugin.h"
#include "Game/GamePrototypes.h"
#include "Kernel/Core/Notification.h"
#include "Kernel/Threads/ThreadServiceInterface.h"
#include "Metadata/LoaderEngine.h"
#include "Movie/ResourcePlaylist.h"
#include "Movie/ResourceSound.h"
#include "Movie/SoundEmitter.h"
#include "Resources/ResourceServiceInterface.h"
#include "ScriptAPI/NodeScriptKernel.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/SoundServiceInterface.h"
#include "System/OALSoundSystem/OALSoundSystem.h"
#include "System/Win32ThreadSystem/Win32ThreadSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
// A sound resource record: the file and any further attributes as JSON members.
inline std::string soundRecord(const std::string& name, const std::string& file, const std::string& more = "")
{
    return "{\"record\": \"Meta_ResourceSound\", \"Name\": \"" + name +
           "\", \"Type\": \"ResourceSound\", \"FilePath\": \"" + file + "\"" +
           (more.empty() ? "" : ", " + more) + "}";
}

class SoundEmitterKernel : public NodeScriptKernel
{
public:
    SoundEmitterKernel()
    {
        ServiceProviderInterface* services = provider();
        createNotificationService(&m_notification);
        services->registerService("NotificationService", m_notification);
        EXPECT_TRUE(createWin32ThreadSystem(&m_threadSystem));
        m_threadSystem->setServiceProvider(services);
        services->registerService("ThreadSystem", m_threadSystem);
        EXPECT_TRUE(m_threadSystem->initialize());
        EXPECT_TRUE(createThreadEngine(&m_threads));
        m_threads->setServiceProvider(services);
        services->registerService("ThreadService", m_threads);
        EXPECT_TRUE(m_threads->initialize(16));
        EXPECT_TRUE(createCodecEngine(&m_codecs));
        m_codecs->setServiceProvider(services);
        services->registerService("CodecService", m_codecs);
        EXPECT_TRUE(createSoundCodecPlugin(&m_soundCodecs));
        EXPECT_TRUE(m_soundCodecs->initialize(services));
        EXPECT_TRUE(m_codecs->registerCodecExt("ogg", str("oggSound")));
        EXPECT_TRUE(createLoaderEngine(&m_loader));
        services->registerService("LoaderService", m_loader);
        createPrototypeManager(&m_prototypes);
        services->registerService("PrototypeService", m_prototypes);
        EXPECT_TRUE(registerNodePrototypes(services));
        EXPECT_TRUE(registerResourcePrototypes(services));
        EXPECT_TRUE(createResourceManager(&m_resources));
        services->registerService("ResourceService", m_resources);
        EXPECT_TRUE(mountDir("pack", "pack"));
        EXPECT_TRUE(registerClasses());
        EXPECT_TRUE(run("import Ostrel\nheard = []\n"));
    }

    ~SoundEmitterKernel()
    {
        ServiceProviderInterface* services = provider();
        // Nodes first (they hold sources and resource references), then the resources, then the sound
        // service (buffers and sources), then what made them.
        destroyNodes();
        services->unregisterService("ResourceService");
        destroyResourceManager(m_resources);
        destroySoundService();
        services->unregisterService("PrototypeService");
        destroyPrototypeManager(m_prototypes);
        services->unregisterService("LoaderService");
        destroyLoaderEngine(m_loader);
        m_soundCodecs->finalize();
        services->unregisterService("CodecService");
        destroyCodecEngine(m_codecs);
        m_threads->finalize();
        services->unregisterService("ThreadService");
        destroyThreadEngine(m_threads);
        m_threadSystem->finalize();
        services->unregisterService("ThreadSystem");
        destroyWin32ThreadSystem(m_threadSystem);
        services->unregisterService("NotificationService");
        destroyNotificationService(m_notification);
    }

    SoundEmitterKernel(const SoundEmitterKernel&) = delete;
    SoundEmitterKernel& operator=(const SoundEmitterKernel&) = delete;

    // Destroys the emitters made so far (their sources and buffers go with them).
    void destroyNodes()
    {
        for (NodeWeak& weak : m_made)
        {
            if (weak && weak->getParent() == nullptr)
            {
                weak->destroy();
            }
        }
        m_made.clear();
        nodes()->clearHomeless();
    }

    // Registers the sound system (initialised, not owned) as "SoundSystem" and makes the sound service on
    // it, with sound turned on.
    bool createSoundService(SoundSystemInterface* system)
    {
        ServiceProviderInterface* services = provider();
        system->setServiceProvider(services);
        services->registerService("SoundSystem", system);
        EXPECT_TRUE(createSoundEngine(&m_sound));
        m_sound->setServiceProvider(services);
        services->registerService("SoundService", m_sound);
        if (!m_sound->initialize(false))
        {
            return false;
        }
        m_sound->onTurnSound(true);
        return true;
    }

    // The sound service on the OpenAL sound system of the kernel's own, on the back-end that the test
    // executable configured.
    bool createOpenALSoundService()
    {
        EXPECT_TRUE(createOALSoundSystem(&m_openAL));
        m_openAL->setServiceProvider(provider());
        return m_openAL->initialize() && createSoundService(m_openAL);
    }

    // The nodes go first (their sources with them); an OpenAL system of the kernel's closes its device.
    void destroySoundService()
    {
        destroyNodes();
        if (m_sound != nullptr)
        {
            m_sound->finalize();
            provider()->unregisterService("SoundService");
            destroySoundEngine(m_sound);
            m_sound = nullptr;
            provider()->unregisterService("SoundSystem");
        }
        if (m_openAL != nullptr)
        {
            m_openAL->finalize();
            destroyOALSoundSystem(m_openAL);
            m_openAL = nullptr;
        }
    }

    // A tone of the length in seconds, made by sox into the pack: 440 Hz, stereo, at the amplitude.
    void tone(const std::string& file, double seconds, double amplitude = 0.5) const
    {
        ASSERT_EQ(runCommand("sox -n -r 44100 -c 2 '" + (dir().path() / "pack" / file).string() + "' synth " +
                             std::to_string(seconds) + " sine 440 vol " + std::to_string(amplitude) +
                             " 2>/dev/null"),
                  0)
            << file;
    }

    // Writes a resource file of the records into the pack and loads it through the resource manager.
    bool loadResources(const std::vector<std::string>& records, const std::string& file = "sounds.bin")
    {
        std::string json = "{\"record\": \"Meta_DataBlock\", \"Name\": \"Sounds\", \"Resources\": [";
        for (size_t i = 0; i != records.size(); ++i)
        {
            json += (i != 0 ? ", " : "") + records[i];
        }
        json += "]}";
        write("pack/" + file + ".json", json);
        const std::string path = (dir().path() / "pack" / file).string();
        EXPECT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_metadata.py").string() +
                             "' file '" + path + ".json' -o '" + path + "'"),
                  0);
        logger().clear();
        return m_resources->loadResource(str("pack"), str(file.c_str()));
    }

    template <class T> T* resource(const char* name) const
    {
        ResourceReference* found = nullptr;
        return m_resources->hasResource(str(name), &found) ? dynamic_cast<T*>(found) : nullptr;
    }
    ResourceSound* sound(const char* name) const { return resource<ResourceSound>(name); }

    // A sound emitter from the node prototypes, named, showing the sound resource (none for null), kept
    // until the test ends.
    SoundEmitter* emitter(const char* name, const char* resourceName)
    {
        auto* made = dynamic_cast<SoundEmitter*>(nodes()->createNode(str("SoundEmitter")));
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
        {
            return nullptr;
        }
        made->setName(str(name));
        m_made.emplace_back(made);
        if (resourceName != nullptr)
        {
            made->setResourceSound(sound(resourceName));
        }
        return made;
    }

    // The node's script object under `name` in `__main__`.
    void give(const char* name, Node* node)
    {
        PyObject* embed = node->getEmbed();
        ASSERT_NE(embed, nullptr) << name << ": " << errors();
        PyDict_SetItemString(mainDict(), name, embed);
    }

    // One frame of the sound: the thread service's update (the streaming workers' notices), then the
    // sound service's with the time step in milliseconds.
    void frame(float timing)
    {
        m_threads->update();
        m_sound->update(timing);
    }

    SoundServiceInterface* soundService() const { return m_sound; }
    ResourceServiceInterface* resources() const { return m_resources; }
    CodecServiceInterface* codecs() const { return m_codecs; }

private:
    NotificationServiceInterface* m_notification = nullptr;
    ThreadSystemInterface* m_threadSystem = nullptr;
    ThreadServiceInterface* m_threads = nullptr;
    CodecServiceInterface* m_codecs = nullptr;
    PluginInterface* m_soundCodecs = nullptr;
    LoaderServiceInterface* m_loader = nullptr;
    PrototypeServiceInterface* m_prototypes = nullptr;
    ResourceServiceInterface* m_resources = nullptr;
    SoundServiceInterface* m_sound = nullptr;
    SoundSystemInterface* m_openAL = nullptr;
    std::vector<NodeWeak> m_made;
};
} // namespace Ostrel::Tests
