// 10 000 cycles of a script's soundPlay and soundStop followed by the sound service's update that ends the
// sound (its listener frees the source, the buffer and the resource's reference), against the same
// sequence a C++ user writes on the resource and sound services (the resource's reference, its buffer, a
// source, a listener of its own that frees them at the stop), timed in turns. One sound resource of a real
// pack (a resource file by tools/make_metadata.py, an Ogg Vorbis tone by sox) on OpenAL Soft's null
// back-end.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Movie/ResourceSound.h"
#include "Movie/SoundPackBench.h"
#include "Resources/ResourceServiceInterface.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptEngine.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptSoundApi.h"
#include "ScriptAPI/SoundScriptMethod.h"
#include "Services/SoundServiceInterface.h"
#include "Support/InTurns.h"
#include "System/OALSoundSystem/OALSoundSystem.h"
#include "System/SoundSystemInterface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
constexpr int Cycles = 10000;
constexpr float FrameMs = 16.6f;

// The sound service's update, bound for the script's loop.
struct Frame
{
    SoundServiceInterface* sound = nullptr;
    void update() { sound->update(FrameMs); }
};

// The OpenAL sound system on the null back-end (unless the environment names another), made before the
// pack's services and destroyed after them.
struct OpenALSystem
{
    OpenALSystem()
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        createOALSoundSystem(&system);
    }
    ~OpenALSystem() { destroyOALSoundSystem(system); }
    SoundSystemInterface* system = nullptr;
};

// The pack with its one sound and the interpreter with the sound API.
struct SoundFunctionsBench
{
    SoundFunctionsBench()
    {
        ServiceProviderInterface* provider = pack.kernel.provider;
        sound = pack.sound;
        resources = pack.resources;
        frame.sound = sound;
        createScriptEngine(&script);
        provider->registerService("ScriptService", script);
        ok = pack.ok && script->initialize();
        running = ok;
        ok = ok && registerConstsApi(provider) && registerSoundApi(provider);
        if (ok)
        {
            Sapline::def_functor("update", &frame, &Frame::update, nullptr);
            globals = PyModule_GetDict(PyImport_AddModule("__main__"));
            PyObject* result = Sapline::exec("import time\n"
                                             "from Ostrel import soundPlay, soundStop, update\n"
                                             "def cycles(count):\n"
                                             "    t0 = time.perf_counter()\n"
                                             "    for _ in range(count):\n"
                                             "        soundStop(soundPlay('tone', False, None))\n"
                                             "        update()\n"
                                             "    return time.perf_counter() - t0\n",
                                             globals, globals);
            ok = result != nullptr;
            Py_XDECREF(result);
            Sapline::check_error();
        }
        tone = ok ? dynamic_cast<ResourceSound*>(resources->getResourceReference(pack.kernel.str("tone")))
                  : nullptr;
        ok = ok && tone != nullptr;
    }

    ~SoundFunctionsBench()
    {
        if (running)
        {
            if (globals != nullptr)
            {
                PyDict_Clear(globals);
            }
            unregisterSoundApi();
            unregisterConstsApi();
            script->finalize();
        }
        pack.kernel.provider->unregisterService("ScriptService");
        destroyScriptEngine(script);
    }

    // Seconds of the script's cycles; negative when the script failed.
    double scriptCycles(int count) const
    {
        PyObject* seconds = PyObject_CallFunction(PyDict_GetItemString(globals, "cycles"), "i", count);
        if (seconds == nullptr)
        {
            Sapline::check_error();
            return -1.0;
        }
        const double value = PyFloat_AsDouble(seconds);
        Py_DECREF(seconds);
        return value;
    }

    OpenALSystem openAL;
    SoundPackBench pack{openAL.system, false, 0.5, "\"DefaultVolume\": 0.5", false};
    SoundServiceInterface* sound = nullptr;
    ResourceServiceInterface* resources = nullptr;
    ScriptServiceInterface* script = nullptr;
    PyObject* globals = nullptr;
    ResourceSound* tone = nullptr;
    Frame frame;
    bool running = false;
    bool ok = false;
};

// What a C++ user binds to a sound it starts: at the stop it frees the source, the buffer and the
// resource's reference, and itself.
struct CleanUp final : SoundNodeListenerInterface
{
    CleanUp(SoundServiceInterface* sound, ResourceSound* resource, uint32_t id, SoundBufferInterface* buffer)
        : sound(sound), resource(resource), id(id), buffer(buffer)
    {
    }
    void onSoundPause() override {}
    void onSoundStop() override
    {
        sound->releaseSoundSource(id);
        buffer->destroy();
        resource->decrementReference();
        delete this;
    }
    SoundServiceInterface* sound;
    ResourceSound* resource;
    uint32_t id;
    SoundBufferInterface* buffer;
};

// The baseline: the cycles from C++ on the same services.
bool serviceCycles(const SoundFunctionsBench& bench, int count)
{
    SoundServiceInterface* sound = bench.sound;
    const const_string& name = bench.tone->getName();
    for (int cycle = 0; cycle != count; ++cycle)
    {
        auto* resource = static_cast<ResourceSound*>(bench.resources->getResource(name));
        SoundBufferInterface* buffer = resource != nullptr ? resource->createSoundBuffer() : nullptr;
        const uint32_t id = buffer != nullptr ? sound->createSoundSource(true, buffer, ESST_SOUND, false) : 0;
        if (id == 0)
        {
            return false;
        }
        sound->setLoop(id, false);
        sound->setVolume(id, resource->getDefaultVolume());
        sound->setSourceListener(id, new CleanUp(sound, resource, id, buffer));
        sound->play(id);
        sound->stop(id);
        sound->update(FrameMs);
    }
    return true;
}

void BM_SoundPlayStopUpdateAgainstTheServices(benchmark::State& state)
{
    SoundFunctionsBench bench;
    if (!bench.ok)
    {
        state.SkipWithError("the sound API or its pack did not start");
        return;
    }
    TurnBests bests;
    bool failed = false;
    for (auto _ : state)
    {
        timeInTurns(
            state, 3, bests, [&] { failed = failed || bench.scriptCycles(Cycles) < 0.0; },
            [&] { failed = failed || !serviceCycles(bench, Cycles); });
        if (failed || bench.tone->countReference() != 0 || getSoundScriptMethod()->getPlayingCount() != 0)
        {
            state.SkipWithError("a cycle failed or left its sound behind");
            return;
        }
    }
    bests.report(state, "us_per_cycle", 1e6 / Cycles);
}
} // namespace

BENCHMARK(BM_SoundPlayStopUpdateAgainstTheServices)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
