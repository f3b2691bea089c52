#pragma once

struct _object;
using PyObject = _object;

namespace Ostrel
{
// The object's own script object, made on the first request and kept with one reference until the object
// dies or `clearEmbed` runs.
class Scriptable
{
public:
    Scriptable() = default;
    Scriptable(const Scriptable&) = delete;
    Scriptable& operator=(const Scriptable&) = delete;

    // The script object, made through `_embedded` when there is none yet; lent, not a new reference.
    // Null when none can be made (asked again next time).
    PyObject* getEmbed();
    // Keeps a script object made elsewhere, taking over the caller's reference; null is ignored.
    void setEmbed(PyObject* embed);
    // Empties the engine pointer inside the script object, so scripts that still hold it get an
    // "unbind object" error instead of reaching this object, then drops the reference.
    void clearEmbed();

    bool isEmbed() const { return m_embed != nullptr; }

protected:
    ~Scriptable();

    virtual PyObject* _embedded() = 0;
    // Told of every script object that is stored.
    virtual void _embedding(PyObject* embed);

private:
    PyObject* m_embed = nullptr;
};
} // namespace Ostrel
