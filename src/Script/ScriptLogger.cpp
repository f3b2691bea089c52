/*
 * Carries the text that scripts print to the log service and makes the script objects through
 * which the interpreter reaches the loggers. A script's call arrives in write, which picks the
 * bytes out of the arguments and hands them to the virtual writeLog; that picks the level, and
 * writeLevel_ sends the text on. embed registers the script class and gives out an object around
 * the logger, keeping a second reference to it. The destructor empties that object, because a
 * script may hold it longer than the logger lives.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/ScriptLogger.h"

#include "Kernel/Log/Logger.h"
#include "Script/Sapline/Sapline.h"

namespace Ostrel
{
namespace
{
// Scripts cannot construct a logger; the loggers belong to the script service.
void* newLogger_(const Sapline::class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    Sapline::throw_exception();
}

// The script object does not own the logger it wraps, so its end deletes nothing.
void destroyLogger_(const Sapline::class_type_scope_ptr&, void*) {}

} // namespace

ScriptLogger::ScriptLogger(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

ScriptLogger::~ScriptLogger()
{
    releaseEmbed_();
}

void ScriptLogger::releaseEmbed_()
{
    // The field is cleared first, so a nested call finds nothing to release. Once the interpreter
    // has ended, its objects may not be touched and the pointer is simply forgotten.
    PyObject* embed = m_embed;
    m_embed = nullptr;
    if (embed == nullptr || !Py_IsInitialized())
    {
        return;
    }
    try
    {
        Sapline::unwrap(embed);
    }
    catch (const Sapline::Sapline_exception&)
    {
        Sapline::check_error();
    }
    Py_DECREF(embed);
}

void ScriptLogger::writeLog(const char* text, size_t size)
{
    writeLevel_(LM_WARNING, text, size);
}

void ScriptLogger::writeLevel_(int level, const char* text, size_t size)
{
    if (logValid(m_serviceProvider, level, LF_NONE))
    {
        LoggerOperator(logService(m_serviceProvider), level, LF_NONE).logMessage(text, size);
    }
}

PyObject* ScriptLogger::write(PyObject* args, PyObject*)
{
    if (args == nullptr || !PyTuple_Check(args) || PyTuple_GET_SIZE(args) == 0)
    {
        return Sapline::ret_none();
    }
    // Borrowed from the tuple, so it is not released here. The size travels with the text, so a
    // zero byte inside does not cut it short.
    PyObject* item = PyTuple_GET_ITEM(args, 0);
    const char* text = nullptr;
    size_t size = 0;
    if (PyBytes_Check(item))
    {
        text = PyBytes_AS_STRING(item);
        size = static_cast<size_t>(PyBytes_GET_SIZE(item));
    }
    else if (Sapline::unicode_check(item))
    {
        text = Sapline::unicode_to_utf8_and_size(item, size);
        if (text == nullptr)
        {
            // A text that has no UTF-8 form (a lone surrogate) is dropped like any other non-text.
            PyErr_Clear();
            return Sapline::ret_none();
        }
    }
    else
    {
        return Sapline::ret_none();
    }
    writeLog(text, size);
    return Sapline::ret_none();
}

PyObject* ScriptLogger::flush()
{
    return Sapline::ret_none();
}

template <class T> PyObject* ScriptLogger::embedClass_(const char* name)
{
    const bool registered = Sapline::register_class(
        m_serviceProvider, name,
        [name]
        {
            Sapline::class_registrar<T> registrar(name, nullptr, &newLogger_, &destroyLogger_, false,
                                                  nullptr);
            Sapline::registration_type_cast(registrar.get_class_id(),
                                            Sapline::type_cast_ptr(new Sapline::extract_class_type_ptr<T>()));
            registrar.def_native("write", &T::write)
                .def_method("flush", &T::flush)
                .def_property("softspace", &T::getSoftspace, &T::setSoftspace);
        });
    if (!registered)
    {
        return nullptr;
    }
    // The cast holds because both embed methods pass their own class as T.
    T* self = static_cast<T*>(this);
    PyObject* object = Sapline::ptr_nothrow<T*>(self);
    if (object == nullptr)
    {
        return nullptr;
    }
    releaseEmbed_();
    // One reference goes to the caller, this one stays in m_embed. An object given out earlier has
    // just been emptied.
    Py_INCREF(object);
    m_embed = object;
    return object;
}

PyObject* ScriptLogger::embed()
{
    return embedClass_<ScriptLogger>("ScriptLogger");
}

ScriptLoggerError::ScriptLoggerError(ServiceProviderInterface* provider) : ScriptLogger(provider) {}

void ScriptLoggerError::writeLog(const char* text, size_t size)
{
    writeLevel_(LM_ERROR, text, size);
}

PyObject* ScriptLoggerError::embed()
{
    return embedClass_<ScriptLoggerError>("ErrorScriptLogger");
}
} // namespace Ostrel
