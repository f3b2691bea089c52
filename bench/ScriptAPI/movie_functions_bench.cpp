// getNullObjectsFromResourceVideo of a compiled movie of 10 slot layers of 500 frames each (its resource and
// key-frame files by tools/make_metadata.py, read by the real resource manager and key-frame service),
// against a pure-Python loop that builds the same dict of lists of {"position", "time"} dicts from a list of
// (name, [(position, time), ...]) tuples, timed in turns in the same interpreter.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Movie/MovieKeyFrameManager.h"
#include "Movie/ResourceMovie.h"
#include "Resources/ResourceServiceInterface.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptEngine.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "Support/ResourceBenchEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
// The script's own check repeats these two numbers as the literals 10 and 500, and the movie's
// length of 20000 ms is 500 frames of 40 ms. Changing either constant means changing those texts
// too, or the setup fails.
constexpr int Layers = 10;
constexpr int Frames = 500;

// Both sides as functions of the script: `ours` calls the engine's function, `theirs` builds the same from
// the tuples of `source` (taken from one call of ours).
const char* const Script = "import time\n"
                           "from Ostrel import getNullObjectsFromResourceVideo as nulls\n"
                           "def ours(count):\n"
                           "    t0 = time.perf_counter()\n"
                           "    for _ in range(count):\n"
                           "        nulls('slots')\n"
                           "    return time.perf_counter() - t0\n"
                           "made = nulls('slots')\n"
                           "source = [(name, [(tuple(d['position']), d['time']) for d in frames])\n"
                           "          for name, frames in made.items()]\n"
                           "def theirs(count):\n"
                           "    t0 = time.perf_counter()\n"
                           "    for _ in range(count):\n"
                           "        result = {}\n"
                           "        for name, frames in source:\n"
                           "            items = []\n"
                           "            for position, when in frames:\n"
                           "                items.append({'position': position, 'time': when})\n"
                           "            result[name] = items\n"
                           "    return time.perf_counter() - t0\n"
                           "if len(made) != 10 or any(len(v) != 500 for v in made.values()):\n"
                           "    raise RuntimeError('the movie has not its slots')\n";

// Owns the whole setting of one run: the written pack, the engine, the interpreter and the
// compiled movie. The constructor stops advancing at the first failure and leaves later pointers
// null, so the destructor can undo exactly the stages that were reached, guided by those pointers
// and `running`.
struct MovieFunctionsBench
{
    MovieFunctionsBench()
    {
        // The files must exist before the engine is set up with "movies.bin", hence the order of
        // the two operands.
        ok = writePack() && engine.setUp(ResourceBenchEngine::Options(), "movies.bin");
        if (!ok)
        {
            return;
        }
        ServiceProviderInterface* provider = engine.provider;
        // The key-frame service is registered before the movie is requested, because compiling the
        // movie reads its key frames through it.
        createMovieKeyFrameManager(&keyFrames);
        keyFrames->setServiceProvider(provider);
        provider->registerService("MovieKeyFrameService", keyFrames);
        createScriptEngine(&script);
        provider->registerService("ScriptService", script);
        ok = script->initialize();
        // Kept apart from `ok`, which later steps may turn false: once the interpreter has
        // started, the destructor has to finalize it even when an API or the movie failed.
        running = ok;
        ok = ok && registerConstsApi(provider) && registerMathApi(provider) && registerNodeApi(provider);
        // Compiled for the whole run, as a movie on screen is.
        movie =
            ok ? dynamic_cast<ResourceMovie*>(engine.resources->getResource(engine.str("slots"))) : nullptr;
        ok = ok && movie != nullptr;
        if (ok)
        {
            // Both calls return borrowed references, so `globals` is never released; it is valid
            // only until the interpreter is finalized.
            globals = PyModule_GetDict(PyImport_AddModule("__main__"));
            // Besides defining the two timed functions, this calls the engine's function once and
            // counts the lists and their items. A wrong shape raises RuntimeError, which arrives
            // here as a null result and clears `ok`.
            PyObject* result = Sapline::exec(Script, globals, globals);
            ok = result != nullptr;
            Py_XDECREF(result);
            Sapline::check_error();
        }
    }

    // Teardown runs against the order of construction: the movie's reference, the script's
    // objects, the APIs, the interpreter, then the services.
    ~MovieFunctionsBench()
    {
        ServiceProviderInterface* provider = engine.provider;
        if (movie != nullptr)
        {
            movie->decrementReference();
        }
        if (running)
        {
            if (globals != nullptr)
            {
                // Drops the functions and the dicts they built while the interpreter and the node
                // API are still up.
                PyDict_Clear(globals);
            }
            unregisterNodeApi();
            unregisterConstsApi();
            script->finalize();
        }
        // Tested separately from `running`, since an engine whose initialize failed still has to
        // be unregistered and destroyed.
        if (script != nullptr)
        {
            provider->unregisterService("ScriptService");
            destroyScriptEngine(script);
        }
        if (keyFrames != nullptr)
        {
            // The resources give their key frames back first.
            provider->unregisterService("ResourceService");
            destroyResourceManager(engine.resources);
            // The `engine` member is destroyed after this body, so it must not keep a pointer to
            // the manager already destroyed here.
            engine.resources = nullptr;
            provider->unregisterService("MovieKeyFrameService");
            destroyMovieKeyFrameManager(keyFrames);
        }
    }

    // The movie "slots" of 10 slot layers living 20 s (500 frames of 40 ms), one key frame each frame.
    bool writePack()
    {
        std::string layers;
        std::string frames;
        // Layers count from 1, and the same number serves as "Index" here and as "LayerIndex" in
        // the key-frame pack, which ties each layer to its frames.
        for (int layer = 1; layer <= Layers; ++layer)
        {
            const std::string index = std::to_string(layer);
            layers += std::string(layer != 1 ? ", " : "") + "{\"Name\": \"slot" + index +
                      "\", \"Parent\": 0, \"Source\": \"\", \"Type\": \"MovieSlot\", \"Index\": " + index +
                      ", \"In\": 0, \"Out\": 20000, \"StartInterval\": 0, \"BlendingMode\": "
                      "\"BlendingModeNormal\"}";
            std::string keys;
            for (int frame = 0; frame != Frames; ++frame)
            {
                // The position encodes its origin: frame 7 of layer 3 becomes {"Position": [7,
                // 3]}. The comma goes before every item but the first, keeping the list valid
                // JSON.
                keys += std::string(frame != 0 ? ", " : "") + "{\"Position\": [" + std::to_string(frame) +
                        ", " + index + "]}";
            }
            frames += std::string(layer != 1 ? ", " : "") + "{\"LayerIndex\": " + index +
                      ", \"KeyFrame2D\": [" + keys + "]}";
        }
        // The movie's "KeyFramesPackPath" names the file written first; if that write fails, the
        // second is not attempted.
        return engine.resourceFile("slots.frames", "{\"record\": \"Meta_KeyFramesPack\", \"MaxIndex\": " +
                                                       std::to_string(Layers) + ", \"KeyFrames2D\": [" +
                                                       frames + "]}") &&
               engine.resourceFile(
                   "movies.bin",
                   "{\"record\": \"Meta_DataBlock\", \"Name\": \"Movies\", \"Resources\": [{\"record\": "
                   "\"Meta_ResourceMovie\", \"Name\": \"slots\", \"Type\": \"ResourceMovie\", "
                   "\"FrameDuration\": 40, \"Duration\": 20000, \"KeyFramesPackPath\": "
                   "\"slots.frames\", \"MovieLayer2D\": [" +
                       layers + "]}]}");
    }

    // Seconds of `count` runs of the script function; negative when it failed.
    double timed(const char* function, int count) const
    {
        // The script function reads the clock itself, so this call and the lookup of the name stay
        // outside the measured time.
        PyObject* seconds = PyObject_CallFunction(PyDict_GetItemString(globals, function), "i", count);
        if (seconds == nullptr)
        {
            Sapline::check_error();
            return -1.0;
        }
        // Read before the reference is dropped, which may free the float.
        const double value = PyFloat_AsDouble(seconds);
        Py_DECREF(seconds);
        return value;
    }

    ResourceBenchEngine engine;
    MovieKeyFrameServiceInterface* keyFrames = nullptr;
    ScriptServiceInterface* script = nullptr;
    ResourceMovie* movie = nullptr;
    PyObject* globals = nullptr;
    bool running = false;
    bool ok = false;
};

void BM_NullObjectsAgainstAPythonLoop(benchmark::State& state)
{
    // Local to the function, so the interpreter and services live exactly as long as this run and
    // are gone when it returns.
    MovieFunctionsBench bench;
    if (!bench.ok)
    {
        state.SkipWithError("the movie or the node API did not start");
        return;
    }
    // One turn of a side makes 20 calls of 10 x 500 items, that is 100 000 inner dicts.
    constexpr int Count = 20;
    constexpr int Turns = 10;
    // Declared outside the loop, so the minimum covers the turns of all iterations; the start
    // value only has to exceed any real turn.
    double best = 1e9;
    double bestBaseline = 1e9;
    for (auto _ : state)
    {
        double total = 0.0;
        for (int turn = 0; turn != Turns; ++turn)
        {
            // The sides alternate within each turn, so a slow spell of the machine tends to touch
            // both.
            const double ours = bench.timed("ours", Count);
            const double theirs = bench.timed("theirs", Count);
            if (ours < 0.0 || theirs < 0.0)
            {
                state.SkipWithError("a call failed");
                return;
            }
            // Only the engine's side enters the reported time, 200 calls per iteration; the
            // baseline shows up in the counters alone.
            total += ours;
            best = std::min(best, ours);
            bestBaseline = std::min(bestBaseline, theirs);
        }
        state.SetIterationTime(total);
    }
    // Seconds per turn to milliseconds per call: a best turn of 0.05 s gives 0.05 * 1000 / 20 =
    // 2.5.
    state.counters["ms_per_call"] = best * 1e3 / Count;
    state.counters["baseline_ms_per_call"] = bestBaseline * 1e3 / Count;
    // Below 1 the engine's function is the faster one; 0.05 s against 0.1 s gives 0.5.
    state.counters["ratio"] = best / bestBaseline;
}
} // namespace

// A fixed count spares the library's trial runs, each of which would build the whole setting
// again.
BENCHMARK(BM_NullObjectsAgainstAPythonLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
