/*
 * Imports, compiles and runs script code and calls script callables with arguments described by a
 * Py_BuildValue format. The call functions and their method forms all end in ask_va, apart from
 * ask_native and call_native, which take a ready tuple. ask_va picks the cheapest route for the
 * format and prints any error, so a null result comes back with nothing pending. The ask forms
 * give the caller the result to release; the call forms release it themselves.
 */
#include "Script/Sapline/SaplineInternal.h"

#include "Script/Sapline/SaplineKernelInternal.h"

namespace Sapline
{
PyObject* s_currentModule = nullptr;

// Modules and code.

PyObject* module_import(const char* name, bool& exists)
{
    // Three outcomes: a module with exists true, null with exists false for an ImportError, and
    // null with exists true when the module was found but raised something else. An ImportError
    // from a nested import inside the module also counts as not existing.
    PyObject* module = PyImport_ImportModule(name);
    if (module != nullptr)
    {
        exists = true;
        return module;
    }
    if (PyErr_ExceptionMatches(PyExc_ImportError))
    {
        exists = false;
        PyErr_Clear();
        return nullptr;
    }
    check_error();
    exists = true;
    return nullptr;
}

PyObject* module_init(const char* name)
{
    // Returns the module already registered under the name or registers an empty one; it loads no
    // code. The reference is borrowed.
    return PyImport_AddModule(name);
}

void module_fini(PyObject* module)
{
    if (module == nullptr)
    {
        return;
    }
    // Emptying the module first breaks the cycles between its functions and the dictionary they
    // use as globals; then the caller's reference is given up.
    _PyModule_Clear(module);
    Py_DECREF(module);
}

PyObject* module_dict(PyObject* module)
{
    return PyModule_GetDict(module);
}

int module_addobject(PyObject* module, const char* name, PyObject* object)
{
    // Takes over the object's reference only on success; after -1 the caller still owns it.
    return PyModule_AddObject(module, name, object);
}

PyObject* module_execcode(const char* name, PyObject* code)
{
    // Runs the code as the body of the named module and registers it; the result is a new
    // reference, or null with the error pending.
    return PyImport_ExecCodeModule(name, code);
}

bool code_check(PyObject* object)
{
    return object != nullptr && PyCode_Check(object);
}

PyObject* code_compile_file(const char* source, const char* file_name)
{
    // A syntax error stays pending here, whereas code_compile prints and clears it.
    return Py_CompileString(source, file_name, Py_file_input);
}

PyObject* code_compile(const char* source, const char* file_name)
{
    PyObject* code = code_compile_file(source, file_name);
    if (code == nullptr)
    {
        check_error();
    }
    return code;
}

PyObject* exec(const char* source, PyObject* globals, PyObject* locals)
{
    // File input runs whole statements, so success yields None rather than a value, as a reference
    // the caller must release.
    PyObject* result = PyRun_StringFlags(source, Py_file_input, globals, locals, nullptr);
    if (result == nullptr)
    {
        check_error();
    }
    return result;
}

void set_currentmodule(PyObject* module)
{
    // Stores the bare pointer without a reference, so the module must be kept alive elsewhere
    // while it is current.
    s_currentModule = module;
}

PyObject* get_currentmodule()
{
    return s_currentModule;
}

// Calls.

PyObject* ask_native(PyObject* callable, PyObject* args)
{
    // The args must be a tuple, or null for a call without arguments.
    PyObject* result = PyObject_CallObject(callable, args);
    check_error();
    return result;
}

namespace
{
// The argument count of a format of up to four plain integers, floats and objects in parentheses, such as
// "(if)" or "(iO)", which the engine's per-frame callbacks use; -1 for any other format.
int plainArity_(const char* format)
{
    if (format[0] != '(')
    {
        return -1;
    }
    int count = 0;
    for (const char* code = format + 1; *code != ')'; ++code)
    {
        // Also stops at the end of an unclosed format, since the zero is no accepted code. A fifth
        // code gives -1, so the count fits askPlain_'s array of four.
        if (count == 4 || (*code != 'i' && *code != 'I' && *code != 'f' && *code != 'd' && *code != 'O'))
        {
            return -1;
        }
        ++count;
    }
    // The closing parenthesis must end the format: "(if)" counts 2 and has its zero at index 4,
    // while "(i)i" counts 1, finds 'i' at index 3 and gives -1.
    return format[count + 2] == '\0' ? count : -1;
}

// The call of a plain format without a tuple: the values as Py_BuildValue would make them, passed to the
// callable on the stack.
PyObject* askPlain_(PyObject* callable, const char* format, int count, va_list values)
{
    PyObject* args[4] = {};
    bool made[4] = {};
    bool failed = false;
    for (int index = 0; index != count; ++index)
    {
        // The codes start after the parenthesis, so value 0 belongs to format[1].
        switch (format[index + 1])
        {
        case 'i':
            args[index] = PyLong_FromLong(va_arg(values, int));
            made[index] = true;
            break;
        case 'I':
            args[index] = PyLong_FromUnsignedLong(va_arg(values, unsigned int));
            made[index] = true;
            break;
        case 'O':
            // Held for the call, as the tuple would hold it: the callable may drop the lender's reference.
            args[index] = va_arg(values, PyObject*);
            // An error already pending is kept, as it probably tells why the object is null.
            if (args[index] == nullptr && !PyErr_Occurred())
            {
                PyErr_SetString(PyExc_SystemError, "NULL object passed to Py_BuildValue");
            }
            Py_XINCREF(args[index]);
            made[index] = true;
            break;
        default: // 'f', 'd'
            // A float passed through variable arguments arrives as a double, so both codes read
            // the same type.
            args[index] = PyFloat_FromDouble(va_arg(values, double));
            made[index] = true;
            break;
        }
        // The loop goes on after a failure; the call is then skipped and the values that were made
        // are released below.
        failed = failed || args[index] == nullptr;
    }
    PyObject* result = failed ? nullptr : PyObject_Vectorcall(callable, args, static_cast<size_t>(count), nullptr);
    for (int index = 0; index != count; ++index)
    {
        if (made[index])
        {
            Py_XDECREF(args[index]);
        }
    }
    check_error();
    return result;
}
} // namespace

PyObject* ask_va(PyObject* callable, const char* format, va_list values)
{
    if (format[0] == '(' && format[1] == ')' && format[2] == '\0')
    {
        // No arguments: the call needs no tuple.
        PyObject* result = PyObject_CallNoArgs(callable);
        check_error();
        return result;
    }
    const int count = plainArity_(format);
    if (count > 0)
    {
        return askPlain_(callable, format, count, values);
    }
    // Reached by longer, nested or other formats, such as "(iiiii)", "(s)" or "i".
    PyObject* args = Py_VaBuildValue(format, values);
    if (args == nullptr)
    {
        check_error();
        return nullptr;
    }
    // A format without parentheses may build a single value, which is wrapped as the only
    // argument: "i" passes one integer and "" passes None. With "O" and a tuple object, that tuple
    // itself becomes the argument list.
    if (!PyTuple_Check(args))
    {
        PyObject* one = PyTuple_Pack(1, args);
        // The new tuple holds its own reference, so this one is dropped whether or not packing
        // worked.
        Py_DECREF(args);
        args = one;
        if (args == nullptr)
        {
            check_error();
            return nullptr;
        }
    }
    PyObject* result = PyObject_CallObject(callable, args);
    Py_DECREF(args);
    check_error();
    return result;
}

PyObject* ask(PyObject* callable, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PyObject* result = ask_va(callable, format, values);
    va_end(values);
    return result;
}

PyObject* ask_method_va(PyObject* object, const char* method, const char* format, va_list values)
{
    // A new reference, usually a bound method that keeps the object alive during the call; it is
    // released after it.
    PyObject* callable = PyObject_GetAttrString(object, method);
    if (callable == nullptr)
    {
        // An object without the method answers None; the failed look-up is printed and cleared so that
        // no caller runs on with an error pending.
        check_error();
        Py_RETURN_NONE;
    }
    PyObject* result = ask_va(callable, format, values);
    Py_DECREF(callable);
    return result;
}

PyObject* ask_method(PyObject* object, const char* method, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PyObject* result = ask_method_va(object, method, format, values);
    va_end(values);
    return result;
}

void call_native(PyObject* callable, PyObject* args)
{
    // The result is null after a failed call, hence the null-tolerant release.
    Py_XDECREF(ask_native(callable, args));
}

void call_va(PyObject* callable, const char* format, va_list values)
{
    Py_XDECREF(ask_va(callable, format, values));
}

void call(PyObject* callable, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    call_va(callable, format, values);
    va_end(values);
}

void call_method_va(PyObject* object, const char* method, const char* format, va_list values)
{
    // For a missing method this releases the None that ask_method_va returns, so the caller sees
    // only the printed error.
    Py_XDECREF(ask_method_va(object, method, format, values));
}

void call_method(PyObject* object, const char* method, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    call_method_va(object, method, format, values);
    va_end(values);
}
} // namespace Sapline
