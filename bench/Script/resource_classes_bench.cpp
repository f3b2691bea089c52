// Costs of handing resources to scripts and back, timed by a loop inside the embedded interpreter:
// - a module function taking `Identity*` called with the object of an image resource (three upcasts
//   through the class tree) against the same call with a plain "Identity" holder of the same resource;
// - a module function returning the resource (its kept script object) against one returning the
//   resource's `Identity*` (a new plain holder per call).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Resources/ResourceImageDefault.h"
#include "Script/Sapline/Sapline.h"
#include "Script/Sapline/TimedStatement.h"
#include "ScriptAPI/ScriptClassWrapper.h"
#include "ScriptAPI/ScriptResourceApi.h"

#include <benchmark/benchmark.h>

using namespace Ostrel;

namespace
{
struct Holder
{
    ResourceReference* resource = nullptr;
    uint32_t seen = 0;

    uint32_t takeIdentity(Identity* identity)
    {
        seen += identity != nullptr ? 1 : 0;
        return seen;
    }
    ResourceReference* giveResource() { return resource; }
    Identity* giveIdentity() { return resource; }
};

ResourceImageDefault* s_image = nullptr;
Holder s_holder;

bool bindModule(PyObject*)
{
    // The wrappers only register their casts here; the resource gets its script object directly.
    delete new ScriptClassWrapper<ResourceReference>(nullptr, "ResourceReference");
    delete new ScriptClassWrapper<ResourceImage>(nullptr, "ResourceImage");
    delete new ScriptClassWrapper<ResourceImageDefault>(nullptr, "ResourceImageDefault");
    if (!registerIdentityClasses(nullptr) || !registerResourceClasses(nullptr) || !registerTaskClass(nullptr))
    {
        return false;
    }
    Sapline::def_functor("takeIdentity", &s_holder, &Holder::takeIdentity, nullptr);
    Sapline::def_functor("giveResource", &s_holder, &Holder::giveResource, nullptr);
    Sapline::def_functor("giveIdentity", &s_holder, &Holder::giveIdentity, nullptr);

    s_image = new ResourceImageDefault();
    s_image->setEmbed(Sapline::create_holder(Sapline::class_id<ResourceImageDefault>(), s_image));
    s_holder.resource = s_image;
    return true;
}

bool prepareGlobals(PyObject* globals)
{
    PyDict_SetItemString(globals, "image", s_image->getEmbed());
    PyObject* identity =
        Sapline::create_holder(Sapline::class_id<Identity>(), static_cast<Identity*>(s_image));
    PyDict_SetItemString(globals, "identity", identity);
    Py_DECREF(identity);
    return BenchTimed::runSetUp(globals, "from Ostrel import takeIdentity, giveResource, giveIdentity\n"
                                         "check(type(image).__name__ == 'ResourceImageDefault')\n"
                                         "check(giveResource() is image)\n");
}

BenchTimed::Interpreter s_interpreter(&bindModule, &prepareGlobals);

void BM_TakeIdentityFromImageObject(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "takeIdentity(image)");
}

void BM_TakeIdentityFromIdentityHolder(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "takeIdentity(identity)");
}

void BM_ReturnResourceKeptObject(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "giveResource()");
}

void BM_ReturnNewIdentityHolder(benchmark::State& state)
{
    s_interpreter.timeStatement(state, "giveIdentity()");
}
} // namespace

BENCHMARK(BM_TakeIdentityFromImageObject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeIdentityFromIdentityHolder)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReturnResourceKeptObject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReturnNewIdentityHolder)->UseManualTime()->Unit(benchmark::kMillisecond);
