/*
 * Runs the interpreter for the tests and turns script results and error output into C++ values.
 * SetUp starts the interpreter first, as the error capture and the test module both need it.
 * Script code and expressions then share the `__main__` dictionary, and error output gathers in a
 * StringIO object until takeErrors empties it.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "SaplineTestSupport.h"

namespace Sapline::Tests
{
namespace
{
PyObject* s_module = nullptr;
PyObject* s_capture = nullptr;

PyObject* mainDict()
{
    return PyModule_GetDict(PyImport_AddModule("__main__"));
}
} // namespace

void captureErrors()
{
    PyObject* io = PyImport_ImportModule("io");
    ASSERT_NE(io, nullptr);
    Py_XDECREF(s_capture);
    s_capture = PyObject_CallMethod(io, "StringIO", nullptr);
    Py_DECREF(io);
    ASSERT_NE(s_capture, nullptr);
    set_stderr(s_capture);
}

std::string takeErrors()
{
    if (s_capture == nullptr)
    {
        return {};
    }
    // A pending error stays pending.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // The error is set aside because the calls below should not run with one pending, and it is
    // restored at the end.
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* text = PyObject_CallMethod(s_capture, "getvalue", nullptr);
    std::string result = text != nullptr ? PyUnicode_AsUTF8(text) : "";
    Py_XDECREF(text);
    // truncate cuts at the current position, so without the rewind the old text would remain.
    Py_XDECREF(PyObject_CallMethod(s_capture, "seek", "i", 0));
    Py_XDECREF(PyObject_CallMethod(s_capture, "truncate", nullptr));
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    return result;
}

bool run(const std::string& code)
{
    PyObject* result = exec(code.c_str(), mainDict(), mainDict());
    Py_XDECREF(result);
    return result != nullptr;
}

std::string eval(const std::string& expression)
{
    PyObject* result = PyRun_String(expression.c_str(), Py_eval_input, mainDict(), mainDict());
    if (result == nullptr)
    {
        check_error();
        return "<error>";
    }
    const char* text = object_repr(result);
    // Copied into a string before the result that was printed is released.
    std::string value = text != nullptr ? text : "<error>";
    Py_DECREF(result);
    return value;
}

PyObject* testModule()
{
    if (s_module == nullptr)
    {
        s_module = module_init("SaplineTest");
        set_currentmodule(s_module);
        PyDict_SetItemString(mainDict(), "SaplineTest", s_module);
    }
    return s_module;
}

void InterpreterEnvironment::SetUp()
{
    ASSERT_TRUE(initialize(false, false));
    captureErrors();
    testModule();
}

void InterpreterEnvironment::TearDown()
{
    // The capture is released while the interpreter still runs. The module pointer is only
    // forgotten, which lets a later testModule call make a new one.
    Py_CLEAR(s_capture);
    s_module = nullptr;
    finalize();
}
} // namespace Sapline::Tests
