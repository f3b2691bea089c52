/*
 * Runs the embedded Python interpreter for the engine and is the engine's way into scripts.
 * Initialization starts the interpreter, publishes the engine module through the builtins,
 * redirects the script output streams to loggers and puts a module finder on the meta-path; the
 * other calls then import modules, wrap engine objects, call script functions and create entities.
 * Wrappers and imported modules sit in two lists sorted by name, so insertions must go to the
 * position the binary search gives. Finalization gives script references back while the
 * interpreter still runs, so it has to come before the service is destroyed.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/ScriptEngine.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptEntity.h"
#include "Script/ScriptLogger.h"
#include "Script/ScriptModuleFinder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Ostrel
{
namespace
{
// Scripts construct no finder: the scope has no construct adapter, so the construction makes no object.
void* newFinder_(const Sapline::class_type_scope_ptr& scope, PyObject* instance, PyObject* args, PyObject*)
{
    return Sapline::construct(scope, instance, args);
}

void destroyFinder_(const Sapline::class_type_scope_ptr&, void* impl)
{
    delete static_cast<ScriptModuleFinder*>(impl);
}

// Gives the first entry whose name is not less than `key`, which is also where a new entry must go
// to keep the list sorted. With "a" and "c" in the list, "b" gives the position of "c". The list
// must already be in `<` order.
template <class List> auto lowerBound_(List& list, const const_string& key)
{
    return std::lower_bound(list.begin(), list.end(), key,
                            [](const auto& entry, const const_string& name) { return entry.first < name; });
}

template <class List> auto findEntry_(List& list, const const_string& key)
{
    auto it = lowerBound_(list, key);
    // The search only proves that the entry is not less than `key`; the second test rules out a
    // greater one. Looking for "b" among "a" and "c" lands on "c", and since "b" < "c" the answer
    // is the end.
    if (it != list.end() && !(key < it->first))
    {
        return it;
    }
    return list.end();
}

// The cast of the pointer type, else that of the type.
template <class T> Sapline::type_cast* findPointerCast_()
{
    Sapline::type_cast* cast = Sapline::find_type_cast(Sapline::class_id<T*>());
    return cast != nullptr ? cast : Sapline::find_type_cast(Sapline::class_id<T>());
}
} // namespace

ScriptEngine::ScriptEngine() = default;

// Releases what finalize did not. After a finalize the lists are empty and the deleted pointers
// null, so nothing goes twice. The modules are only dropped from the list here: their references
// are given back in finalize, where the interpreter is known to run.
ScriptEngine::~ScriptEngine()
{
    for (auto& entry : m_wrappers)
    {
        delete entry.second;
    }
    m_wrappers.clear();
    m_modules.clear();
    delete m_moduleFinder;
    delete m_loggerOut;
    delete m_loggerErr;
}

bool ScriptEngine::initialize()
{
    PlatformInterface* platform = getService<PlatformInterface>(m_serviceProvider);
    // Set ahead of Sapline::initialize so that the flag is in place when the interpreter starts.
    // Without a platform service the mode is off.
    Py_DevelopmentModeFlag = platform != nullptr && platform->isDevelopmentMode() ? 1 : 0;

    Sapline::initialize(false, false);
    if (!Sapline::is_initialized())
    {
        // Nothing of what follows can run without an interpreter.
        LOGGER_ERROR(m_serviceProvider)("ScriptEngine::initialize the interpreter did not start");
        return false;
    }

    LOGGER_INFO(m_serviceProvider)("init module '%s'", "Ostrel");
    // A failed module is not fatal: the pointer stays null, addGlobalModule ignores it and the
    // start goes on.
    try
    {
        m_moduleOstrel = Sapline::module_init("Ostrel");
    }
    catch (...)
    {
        Sapline::error_cpp_exception();
        m_moduleOstrel = nullptr;
    }
    if (m_moduleOstrel == nullptr)
    {
        Sapline::check_error();
    }

    addGlobalModule("Ostrel", m_moduleOstrel);
    PyObject* version = Sapline::build_value("d", static_cast<double>(Sapline::get_python_version()));
    addGlobalModule("_PYTHON_VERSION", version);
    // The dictionary entry keeps the value alive, so the reference made by build_value is given
    // back.
    Sapline::decref(version);

    Sapline::set_currentmodule(m_moduleOstrel);

    m_loggerOut = new ScriptLogger(m_serviceProvider);
    // A logger that gives no script object leaves the stream as it was. Otherwise the reference
    // from embed is dropped once the stream has been set.
    if (PyObject* out = m_loggerOut->embed())
    {
        Sapline::set_stdout(out);
        Sapline::decref(out);
    }
    m_loggerErr = new ScriptLoggerError(m_serviceProvider);
    if (PyObject* err = m_loggerErr->embed())
    {
        Sapline::set_stderr(err);
        Sapline::decref(err);
    }
    Sapline::check_error();

    // The finder can be wrapped only through the cast that the binding registers, hence this
    // order. If the binding fails no finder is made, yet the answer is still true: only an
    // interpreter that did not start makes initialize fail.
    if (bindModuleFinder_())
    {
        createModuleFinder_();
    }
    return true;
}

bool ScriptEngine::bindModuleFinder_()
{
    return Sapline::register_class(
        m_serviceProvider, "ScriptModuleFinder",
        []
        {
            Sapline::class_registrar<ScriptModuleFinder> registrar("ScriptModuleFinder", nullptr, &newFinder_,
                                                                   &destroyFinder_, false, nullptr);
            // createModuleFinder_ depends on this cast. It wraps the pointer it is given, so the
            // script object refers to the engine's finder and no second one is built.
            Sapline::registration_type_cast(
                registrar.get_class_id(),
                Sapline::type_cast_ptr(new Sapline::extract_class_type_ptr<ScriptModuleFinder>()));
            registrar.def_method("find_module", &ScriptModuleFinder::find_module)
                .def_method("load_module", &ScriptModuleFinder::load_module)
                // The interpreter's own import protocol, over the same search and load.
                .def_method("find_spec", &ScriptModuleFinder::find_spec)
                .def_method("create_module", &ScriptModuleFinder::create_module)
                .def_method("exec_module", &ScriptModuleFinder::exec_module);
        });
}

void ScriptEngine::createModuleFinder_()
{
    m_moduleFinder = new ScriptModuleFinder(m_serviceProvider);
    PyObject* embed = nullptr;
    Sapline::type_cast* cast = findPointerCast_<ScriptModuleFinder>();
    if (cast == nullptr)
    {
        Sapline::error_message("ptr invalid find cast for %.256s", Sapline::type_name<ScriptModuleFinder*>());
        Sapline::check_error();
    }
    else
    {
        ScriptModuleFinder* finder = m_moduleFinder;
        // The cast reads a ScriptModuleFinder* through the address it gets, so it needs the
        // address of a pointer. Given the finder's own address, it would take the object's first
        // bytes for a pointer.
        embed = cast->wrap(&finder);
        if (embed == nullptr)
        {
            Sapline::error_message("ptr invalid wrap %.256s", Sapline::type_name<ScriptModuleFinder*>());
            Sapline::check_error();
        }
    }
    // Without a script object the finder stays owned by the engine but never reaches the
    // meta-path, so imports do not go through it.
    if (embed == nullptr)
    {
        return;
    }
    // Kept so that finalize can recognize this very object in the meta-path.
    m_moduleFinder->setEmbed(embed);
    // The meta-path takes the reference made here.
    Sapline::add_module_finder(embed);
}

void ScriptEngine::finalize()
{
    if (!Sapline::is_initialized())
    {
        return;
    }
    removeGlobalModule("Ostrel");

    // Gives back the references that importModule kept; this needs a running interpreter, so it
    // comes before Sapline::finalize. Pointers handed out by importModule must not be used after
    // this.
    for (auto& entry : m_modules)
    {
        Sapline::decref(entry.second);
    }
    m_modules.clear();

    for (auto& entry : m_wrappers)
    {
        delete entry.second;
    }
    m_wrappers.clear();

    delete m_loggerOut;
    m_loggerOut = nullptr;
    delete m_loggerErr;
    m_loggerErr = nullptr;

    if (m_moduleFinder != nullptr)
    {
        // The finder leaves the meta-path before it goes, so that no import made while the interpreter
        // stops reaches it.
        PyObject* embed = m_moduleFinder->getEmbed();
        // The list is borrowed from `sys`, so it is not released here. Scripts can replace or
        // delete it, which is why both null and the type are checked.
        PyObject* metaPath = PySys_GetObject("meta_path");
        if (embed != nullptr && metaPath != nullptr && PyList_Check(metaPath))
        {
            // Goes from the end so that a removal does not shift entries still to be visited. With
            // three entries the indices are 2, 1, 0, and removing 1 leaves 0 in place; an empty
            // list is skipped because the test comes before the decrement.
            for (Py_ssize_t index = PyList_GET_SIZE(metaPath); index-- > 0;)
            {
                // Compares identity, not equality, so no script-defined comparison runs.
                if (PyList_GET_ITEM(metaPath, index) == embed)
                {
                    PyList_SetSlice(metaPath, index, index + 1, nullptr);
                }
            }
            Sapline::check_error();
        }
        delete m_moduleFinder;
        m_moduleFinder = nullptr;
    }

    Sapline::set_stdout(nullptr);
    Sapline::set_stderr(nullptr);
    PyErr_Clear();

    m_moduleOstrel = nullptr;
    Sapline::finalize();
}

// Takes ownership of `wrapper` in every case, so the caller must not use the pointer afterwards
// unless it knows the type was new.
void ScriptEngine::setWrapper(const const_string& type, ScriptClassInterface* wrapper)
{
    if (wrapper == nullptr)
    {
        return;
    }
    auto it = lowerBound_(m_wrappers, type);
    if (it != m_wrappers.end() && !(type < it->first))
    {
        // The first wrapper of a type stays; the service owns what it is given.
        delete wrapper;
        return;
    }
    // The failed lookup already gave the sorted position, so no second search is needed.
    m_wrappers.insert(it, std::make_pair(type, wrapper));
}

PyObject* ScriptEngine::wrap(const const_string& type, Scriptable* scriptable)
{
    auto it = findEntry_(m_wrappers, type);
    if (it == m_wrappers.end())
    {
        LOGGER_ERROR(m_serviceProvider)("ScriptEngine::wrap not found type %s", type.c_str());
        return nullptr;
    }
    return it->second->wrap(scriptable);
}

// Paths given while there is no finder are dropped, not kept for later, so this belongs after a
// successful initialize.
void ScriptEngine::addModulePath(const const_string& group, const TVectorConstString& paths)
{
    if (m_moduleFinder != nullptr)
    {
        m_moduleFinder->addModulePath(group, paths);
    }
}

// Imports a module once and answers later calls from the list. The caller gets a borrowed pointer:
// the list holds the reference until finalize. A failed import is not remembered, so the next call
// tries again.
PyObject* ScriptEngine::importModule(const const_string& name)
{
    auto it = findEntry_(m_modules, name);
    if (it != m_modules.end())
    {
        return it->second;
    }
    PyObject* module = nullptr;
    bool exists = false;
    try
    {
        module = Sapline::module_import(name.c_str(), exists);
    }
    catch (...)
    {
        Sapline::error_cpp_exception();
        LOGGER_WARNING(m_serviceProvider)
        ("ScriptEngine: invalid import module '%s'(c-exception)", name.c_str());
        return nullptr;
    }
    if (module == nullptr)
    {
        // `exists` separates a module that was not found from one that was found but failed while
        // loading.
        if (!exists)
        {
            LOGGER_WARNING(m_serviceProvider)
            ("ScriptEngine: invalid import module '%s'(not exist)", name.c_str());
        }
        else
        {
            LOGGER_WARNING(m_serviceProvider)
            ("ScriptEngine: invalid import module '%s'(script)", name.c_str());
        }
        return nullptr;
    }
    // The position is searched again instead of reusing `it`, which would be stale if running the
    // imported module led to another insertion.
    m_modules.insert(lowerBound_(m_modules, name), std::make_pair(name, module));
    return module;
}

void ScriptEngine::setCurrentModule(PyObject* module)
{
    Sapline::set_currentmodule(module);
}

// Puts the object into the builtins, where every script module can name it without an import. A
// null object is ignored, which initialize relies on when the engine module failed.
void ScriptEngine::addGlobalModule(const char* name, PyObject* object)
{
    if (object == nullptr)
    {
        return;
    }
    PyObject* builtins = Sapline::get_builtins();
    if (builtins == nullptr)
    {
        Sapline::check_error();
        return;
    }
    Sapline::dict_setstring(Sapline::module_dict(builtins), name, object);
    Sapline::decref(builtins);
}

void ScriptEngine::removeGlobalModule(const char* name)
{
    PyObject* builtins = Sapline::get_builtins();
    if (builtins == nullptr)
    {
        Sapline::check_error();
        return;
    }
    Sapline::dict_removestring(Sapline::module_dict(builtins), name);
    Sapline::decref(builtins);
}

// The answer is a new reference that the caller must release. Any attribute is returned; whether
// it can be called is not checked.
PyObject* ScriptEngine::getModuleFunction(PyObject* module, const char* name)
{
    if (module == nullptr || name == nullptr)
    {
        return nullptr;
    }
    PyObject* function = PyObject_GetAttrString(module, name);
    if (function == nullptr)
    {
        // A missing handler is an answer, not a script error: nothing is left pending for engine code.
        PyErr_Clear();
    }
    return function;
}

void ScriptEngine::callFunctionVA(PyObject* callable, const char* format, va_list values)
{
    Sapline::call_va(callable, format, values);
}

PyObject* ScriptEngine::askFunctionVA(PyObject* callable, const char* format, va_list values)
{
    return Sapline::ask_va(callable, format, values);
}

void ScriptEngine::callFunction(PyObject* callable, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    callFunctionVA(callable, format, values);
    va_end(values);
}

PyObject* ScriptEngine::askFunction(PyObject* callable, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    // Held in a local because va_end has to run before the function returns.
    PyObject* result = askFunctionVA(callable, format, values);
    va_end(values);
    return result;
}

Entity* ScriptEngine::createEntity(const const_string& type, const const_string& prototype,
                                   PyObject* generator)
{
    if (generator == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptEngine.createEntity: can't create object '%s' (_generator == 0)", type.c_str());
        return nullptr;
    }
    // The generator is called with no arguments. `type` and `prototype` reach the entity only
    // through setupScriptEntity.
    PyObject* result = Sapline::ask(generator, "()");
    if (result == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptEngine.createEntity: can't create object '%s' (invalid create)", type.c_str());
        return nullptr;
    }

    // No failure here raises out of the engine: an object that is no entity (or no cast to find) was
    // printed by the extraction, and its reference goes back.
    Entity* entity = extractScriptEntity(result);
    if (entity == nullptr)
    {
        Sapline::decref(result);
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptEngine.createEntity: can't extract entity '%s' (invalid cast)", type.c_str());
        return nullptr;
    }
    // On success the reference from the generator is not given back here; it goes on with the
    // entity's setup.
    setupScriptEntity(entity, m_serviceProvider, result, type, prototype);
    return entity;
}

// Sets `out` from a bytes or str object. On a false answer `out` keeps its former value, and an
// equal text leaves it untouched too.
bool ScriptEngine::stringize(PyObject* object, const_string& out)
{
    if (object == nullptr || !(PyBytes_Check(object) || PyUnicode_Check(object)))
    {
        const char* repr = object != nullptr ? Sapline::object_repr(object) : nullptr;
        Sapline::check_error();
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptEngine::stringize invalid stringize object %s", repr != nullptr ? repr : "NULL");
        return false;
    }
    // `out` already has the text: it keeps its holder and no second holder is made for it.
    const char* text = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_Check(object))
    {
        text = PyBytes_AS_STRING(object);
        size = PyBytes_GET_SIZE(object);
    }
    else
    {
        // The text belongs to the str object and lives as long as it does. It is null when the str
        // has no UTF-8 form, as with a lone surrogate; then the comparison is skipped and the
        // holder decides.
        text = PyUnicode_AsUTF8AndSize(object, &size);
        if (text == nullptr)
        {
            PyErr_Clear();
        }
    }
    // Sizes are compared first and bytes after, so a zero byte inside the text does not end the
    // comparison: "ab" and "ab\0c" differ already by 2 against 4.
    if (text != nullptr && out.size() == static_cast<size_t>(size) &&
        (size == 0 || std::memcmp(out.c_str(), text, static_cast<size_t>(size)) == 0))
    {
        return true;
    }
    auto* holder = static_cast<ConstStringHolderPythonString*>(m_poolPythonString.createObject());
    if (holder == nullptr)
    {
        return false;
    }
    if (!holder->setPythonString(object))
    {
        // A holder that refused the object goes back to the pool it came from; it must not be
        // deleted.
        m_poolPythonString.destroyObject(holder);
        const char* repr = Sapline::object_repr(object);
        Sapline::check_error();
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptEngine::stringize invalid stringize object %s", repr != nullptr ? repr : "NULL");
        return false;
    }
    // `out` takes the new holder; its old holder goes with its last value.
    const_string value(holder);
    out = value;
    return true;
}

// Only builds the service; the interpreter starts with initialize. When memory runs out, `*out` is
// null and the answer false.
bool createScriptEngine(ScriptServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new (std::nothrow) ScriptEngine();
    return *out != nullptr;
}

// Does not stop the interpreter, since the destructor never calls finalize. The service must be a
// ScriptEngine, as the cast is unchecked; null is allowed.
void destroyScriptEngine(ScriptServiceInterface* service)
{
    delete static_cast<ScriptEngine*>(service);
}
} // namespace Ostrel
