#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

#include <cstdarg>
#include <vector>

struct _object;
using PyObject = _object;

namespace Ostrel
{
using Tolvex::const_string;

class Entity;
class Scriptable;

using TVectorConstString = std::vector<const_string>;

// One class wrapper per bound engine type: makes the script object of an engine object. The script
// service owns the wrappers it is given and deletes them when it finalises.
class ScriptClassInterface
{
public:
    // A new script object for the engine object, or null.
    virtual PyObject* wrap(Scriptable* scriptable) = 0;
    virtual ~ScriptClassInterface() = default;
};

// The script service, registered as "ScriptService": the life of the interpreter, the engine module
// "Ostrel", module import from the packs and the few operations the engine runs on scripts. Script errors
// are printed to the error log and cleared; the engine sees a null result.
class ScriptServiceInterface : public ServiceInterface
{
public:
    virtual bool initialize() = 0;
    virtual void finalize() = 0;

    // The first wrapper registered under a type name stays; the service owns every wrapper it is given.
    virtual void setWrapper(const const_string& type, ScriptClassInterface* wrapper) = 0;
    // A new script object through the wrapper of the type name, or null.
    virtual PyObject* wrap(const const_string& type, Scriptable* scriptable) = 0;

    // Adds the script paths of a file group; the order of calls is the search order.
    virtual void addModulePath(const const_string& group, const TVectorConstString& paths) = 0;
    // The module (no new reference), imported once and then kept, or null.
    virtual PyObject* importModule(const const_string& name) = 0;
    virtual void setCurrentModule(PyObject* module) = 0;
    // Names visible from every script module without an import.
    virtual void addGlobalModule(const char* name, PyObject* object) = 0;
    virtual void removeGlobalModule(const char* name) = 0;
    // The attribute of the module (new reference), or null with the error pending.
    virtual PyObject* getModuleFunction(PyObject* module, const char* name) = 0;

    // Calls with a tuple format such as "()", "(O)", "(if)", "(Iffi)" or "(OiO)".
    virtual void callFunctionVA(PyObject* callable, const char* format, va_list values) = 0;
    virtual PyObject* askFunctionVA(PyObject* callable, const char* format, va_list values) = 0;
    virtual void callFunction(PyObject* callable, const char* format, ...) = 0;
    virtual PyObject* askFunction(PyObject* callable, const char* format, ...) = 0;

    // An entity made by calling a script class (the generator) without arguments, or null.
    virtual Entity* createEntity(const const_string& type, const const_string& prototype,
                                 PyObject* generator) = 0;
    // A const_string on the script string's own text (`str` or `bytes`), without copying it.
    virtual bool stringize(PyObject* object, const_string& out) = 0;

protected:
    ~ScriptServiceInterface() = default;
};

OSTREL_SERVICE_KEY(ScriptServiceInterface, "ScriptService");
} // namespace Ostrel
