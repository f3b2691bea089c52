#pragma once

#include <cstddef>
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
// the next one comes, so the list stays as long as the holders scripts still keep.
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

    size_t size() const { return m_holders.size(); }

private:
    std::vector<PyObject*> m_holders;
};
} // namespace Ostrel
