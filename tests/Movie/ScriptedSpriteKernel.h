#pragma once

// The sprite kernel's services with the real interpreter on demand: the engine module's constants, math
// classes and node API registered, so that nodes reach real script handlers. Base of the particle and
// video test kernels.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/SpriteTestKernel.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptEngine.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptNodeApi.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
class ScriptedSpriteKernel : public SpriteTestKernel
{
public:
    // The interpreter with the engine module's constants, math classes and node API.
    void startScripts()
    {
        ServiceProviderInterface* services = provider();
        ScriptServiceInterface* script = nullptr;
        ASSERT_TRUE(createScriptEngine(&script));
        m_script = script;
        services->registerService("ScriptService", m_script);
        ASSERT_TRUE(m_script->initialize());
        ASSERT_TRUE(registerConstsApi(services) && registerMathApi(services) && registerNodeApi(services))
            << logger().text();
    }

    // Script code in `__main__`; false (the error printed to the log) when it raised.
    bool run(const std::string& code) const
    {
        PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
        PyObject* result = Sapline::exec(code.c_str(), main, main);
        Py_XDECREF(result);
        return result != nullptr;
    }
    // The repr of an expression evaluated in `__main__` ("<error>" on failure).
    std::string eval(const std::string& expression) const
    {
        PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
        PyObject* result = PyRun_String(expression.c_str(), Py_eval_input, main, main);
        if (result == nullptr)
        {
            Sapline::check_error();
            return "<error>";
        }
        const char* text = Sapline::object_repr(result);
        std::string value = text != nullptr ? text : "<error>";
        Py_DECREF(result);
        return value;
    }
    PyObject* global(const char* name) const
    {
        return PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name);
    }

    // The sprite kernel's services go first (the nodes with them), then the interpreter.
    void tearDownScripted()
    {
        SpriteTestKernel::tearDown();
        if (m_script != nullptr)
        {
            unregisterNodeApi();
            unregisterConstsApi();
            m_script->finalize();
            provider()->unregisterService("ScriptService");
            destroyScriptEngine(m_script);
            m_script = nullptr;
        }
    }

private:
    ScriptServiceInterface* m_script = nullptr;
};
} // namespace Ostrel::Tests
