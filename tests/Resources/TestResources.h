#pragma once

// Resources of the tests: a resource that counts its hooks and can be told to fail its compile.

#include "Resources/ResourceReference.h"
#include "Resources/ResourceVisitor.h"

#include <string>
#include <vector>

namespace Ostrel::Tests
{
struct ResourceHooks
{
    int compiles = 0;
    int releases = 0;
    int recompileCompletes = 0;
    int recompileFailures = 0;
    int embeddeds = 0;
    int embeddings = 0;
    int loads = 0;
    int converts = 0;
    // What the hooks saw of the compiled state while they ran.
    std::vector<bool> compileSawCompiled;
    std::vector<bool> releaseSawCompiled;
    // Answers of a compile asked for from inside _compile.
    std::vector<bool> nestedCompiles;
};

class CountingResource : public ResourceReference
{
public:
    ResourceHooks hooks;
    bool failCompile = false;
    bool compileInside = false;
    bool failLoader = false;
    bool failConvert = false;
    bool valid = true;
    // Called from _release: lets a resource give back references it holds on others.
    std::vector<ResourceReference*> heldReferences;

    void accept(ResourceVisitor* visitor) override { visitor->visit(this); }

    bool _loader(const Varnex::Metadata*) override
    {
        ++hooks.loads;
        return !failLoader;
    }

protected:
    bool _compile() override
    {
        ++hooks.compiles;
        hooks.compileSawCompiled.push_back(isCompile());
        if (compileInside)
        {
            hooks.nestedCompiles.push_back(compile());
        }
        return !failCompile;
    }
    void _release() override
    {
        ++hooks.releases;
        hooks.releaseSawCompiled.push_back(isCompile());
        for (ResourceReference* held : heldReferences)
        {
            held->decrementReference();
        }
        heldReferences.clear();
    }
    void _recompileComplete() override { ++hooks.recompileCompletes; }
    void _recompileFailed() override { ++hooks.recompileFailures; }
    bool _isValid() override { return valid; }
    bool _convert() override
    {
        ++hooks.converts;
        return !failConvert;
    }
    PyObject* _embedded() override
    {
        ++hooks.embeddeds;
        return ResourceReference::_embedded();
    }
    void _embedding(PyObject*) override { ++hooks.embeddings; }
};

class TestResource final : public CountingResource
{
};

class OtherTestResource final : public CountingResource
{
};
} // namespace Ostrel::Tests
