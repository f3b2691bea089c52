#pragma once

#include "Kernel/Core/FactoryPool.h"
#include "Script/ScriptServiceInterface.h"
#include "Script/ConstStringHolderPythonString.h"

#include <utility>
#include <vector>

namespace Ostrel
{
class ScriptModuleFinder;
class ScriptLogger;
class ScriptLoggerError;

// The script service: owns the life of the interpreter, the engine module "Ostrel", the loggers behind
// the interpreter's standard output and error, and the import hook of the packs.
class ScriptEngine final : public ScriptServiceInterface
{
public:
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    void setServiceProvider(ServiceProviderInterface* provider) override { m_serviceProvider = provider; }
    ServiceProviderInterface* getServiceProvider() const override { return m_serviceProvider; }

    bool initialize() override;
    void finalize() override;

    void setWrapper(const const_string& type, ScriptClassInterface* wrapper) override;
    PyObject* wrap(const const_string& type, Scriptable* scriptable) override;

    void addModulePath(const const_string& group, const TVectorConstString& paths) override;
    PyObject* importModule(const const_string& name) override;
    void setCurrentModule(PyObject* module) override;
    void addGlobalModule(const char* name, PyObject* object) override;
    void removeGlobalModule(const char* name) override;
    PyObject* getModuleFunction(PyObject* module, const char* name) override;

    void callFunctionVA(PyObject* callable, const char* format, va_list values) override;
    PyObject* askFunctionVA(PyObject* callable, const char* format, va_list values) override;
    void callFunction(PyObject* callable, const char* format, ...) override;
    PyObject* askFunction(PyObject* callable, const char* format, ...) override;

    Entity* createEntity(const const_string& type, const const_string& prototype,
                         PyObject* generator) override;
    bool stringize(PyObject* object, const_string& out) override;

    // For tests and diagnostics.
    ScriptModuleFinder* getModuleFinder() const { return m_moduleFinder; }
    PyObject* getEngineModule() const { return m_moduleOstrel; }
    uint32_t getCountHolders() const { return m_poolPythonString.getCountObject(); }

private:
    bool bindModuleFinder_();
    void createModuleFinder_();

    ServiceProviderInterface* m_serviceProvider = nullptr;
    ScriptModuleFinder* m_moduleFinder = nullptr;
    PyObject* m_moduleOstrel = nullptr;
    ScriptLogger* m_loggerOut = nullptr;
    ScriptLoggerError* m_loggerErr = nullptr;
    // Sorted by name; each module holds the reference its import gave.
    std::vector<std::pair<const_string, PyObject*>> m_modules;
    // Sorted by type name; owned.
    std::vector<std::pair<const_string, ScriptClassInterface*>> m_wrappers;
    FactoryPool<ConstStringHolderPythonString, 256> m_poolPythonString;
};

// A new, empty script service; false only for a null out pointer.
bool createScriptEngine(ScriptServiceInterface** out);
void destroyScriptEngine(ScriptServiceInterface* service);
} // namespace Ostrel
