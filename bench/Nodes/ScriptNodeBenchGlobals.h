#pragma once
// The script API's world (ScriptNodeBenchWorld.h) with `__main__`'s globals, as the script API's
// benchmarks use it: `openGlobals()` takes the dictionary once the world is registered, `clearGlobals()`
// empties it (what a set-up made goes while the interpreter still runs) at the point a benchmark's own
// teardown needs it, and the destructor clears it, if still open, before the world goes.

#ifndef PY_SSIZE_T_CLEAN
#define PY_SSIZE_T_CLEAN
#endif
#include <Python.h>

#include "Nodes/ScriptNodeBenchWorld.h"

namespace Ostrel::Bench
{
class ScriptNodeMainWorld
{
public:
    ScriptNodeMainWorld() = default;
    ~ScriptNodeMainWorld() { clearGlobals(); }
    ScriptNodeMainWorld(const ScriptNodeMainWorld&) = delete;
    ScriptNodeMainWorld& operator=(const ScriptNodeMainWorld&) = delete;

    bool registered() const { return m_world.registered(); }
    ServiceProviderInterface* provider() const { return m_world.provider(); }
    NodeServiceInterface* nodes() const { return m_world.nodes(); }

    PyObject* openGlobals()
    {
        m_globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        return m_globals;
    }
    void clearGlobals()
    {
        if (m_globals != nullptr)
        {
            PyDict_Clear(m_globals);
            m_globals = nullptr;
        }
    }
    PyObject* globals() const { return m_globals; }
    // A borrowed reference to the global `name`, or null.
    PyObject* object(const char* name) const
    {
        return m_globals != nullptr ? PyDict_GetItemString(m_globals, name) : nullptr;
    }

private:
    ScriptNodeWorld m_world;
    PyObject* m_globals = nullptr;
};
} // namespace Ostrel::Bench
