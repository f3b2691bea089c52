#pragma once

#include "Kernel/Core/ServiceInterface.h"

#include <cstddef>
#include <cstdint>

struct _object;
using PyObject = _object;

namespace Ostrel
{
// The object behind the interpreter's standard output: every text a script writes goes to the log at
// level 1, unchanged (no formatting, no line end added).
class ScriptLogger
{
public:
    explicit ScriptLogger(ServiceProviderInterface* provider);
    ScriptLogger(const ScriptLogger&) = delete;
    ScriptLogger& operator=(const ScriptLogger&) = delete;
    virtual ~ScriptLogger();

    virtual void writeLog(const char* text, size_t size);
    // Binds the script class and answers the logger's script object (a new reference), or null.
    virtual PyObject* embed();

    // "write": the first argument, a `str` (as UTF-8) or `bytes`, goes to writeLog; anything else is
    // ignored. Answers None.
    PyObject* write(PyObject* args, PyObject* kwds);
    // "flush": nothing is buffered; answers None. The interpreter flushes its standard streams while it
    // prints errors and when it stops.
    PyObject* flush();

    int32_t getSoftspace() const { return m_softspace; }
    void setSoftspace(int32_t softspace) { m_softspace = softspace; }

protected:
    void writeLevel_(int level, const char* text, size_t size);
    void releaseEmbed_();
    template <class T> PyObject* embedClass_(const char* name);

    ServiceProviderInterface* m_serviceProvider;
    int32_t m_softspace = 0;
    // The script object given out by embed, emptied when the logger goes so that a script that kept it
    // gets an error instead of reaching a freed logger.
    PyObject* m_embed = nullptr;
};

// The object behind the interpreter's standard error: the same at level 0.
class ScriptLoggerError : public ScriptLogger
{
public:
    explicit ScriptLoggerError(ServiceProviderInterface* provider);

    void writeLog(const char* text, size_t size) override;
    PyObject* embed() override;
};
} // namespace Ostrel
