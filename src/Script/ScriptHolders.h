#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct _object;
using PyObject = _object;

namespace Ostrel
{
// The script objects made around an engine object that keeps no script object of its own (each
// conversion to scripts makes a new one). Each of them is emptied when the object dies, so a script that
// kept one gets an "unbind object" error instead of reaching freed memory.
//
// Every holder is kept with one reference; holders that nothing else refers to any more are dropped as
// the next one comes, so the list stays as long as the holders scripts still keep. The list is made with
// the first holder: most objects never reach a script, and the ones that run every frame stay small.
class ScriptHolders
{
public:
    ScriptHolders() = default;
    ScriptHolders(const ScriptHolders&) = delete;
    ScriptHolders& operator=(const ScriptHolders&) = delete;
    ~ScriptHolders() { unbind(); }

    // Keeps a holder just made around the object, taking a reference of its own.
    void remember(PyObject* holder);
    // Empties the engine pointer inside every holder kept and drops them.
    void unbind();

    size_t size() const { return m_holders != nullptr ? m_holders->size() : 0; }

private:
    std::unique_ptr<std::vector<PyObject*>> m_holders;
};
} // namespace Ostrel
