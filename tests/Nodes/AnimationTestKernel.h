#pragma once

// The kernel of the animation tests: the sprite tests' kernel with the embedded interpreter started as the
// script service and the script API's classes registered, so that animations raise their events to real
// handlers bound from scripts.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/SpriteTestKernel.h"
#include "Script/ScriptEngine.h"
#include "ScriptAPI/ScriptClassWrapper.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "ScriptAPI/ScriptResourceApi.h"
#include "ScriptAPI/ScriptValueConverters.h"
#include "ScriptTestKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
class AnimationTestKernel : public SpriteTestKernel
{
public:
    // The sprite kernel's services, then the interpreter with the constants, math classes, the node API
    // and `check`.
    void setUp(RenderSystemInterface* system)
    {
        ASSERT_NO_FATAL_FAILURE(SpriteTestKernel::setUp(system));
        ServiceProviderInterface* services = provider();
        ScriptServiceInterface* script = nullptr;
        ASSERT_TRUE(createScriptEngine(&script));
        m_script = static_cast<ScriptEngine*>(script);
        services->registerService("ScriptService", m_script);
        ASSERT_TRUE(m_script->initialize());
        m_running = true;
        ASSERT_TRUE(registerConstsApi(services) && registerMathApi(services) && registerNodeApi(services) &&
                    defineScriptCheck() && runScript("from Ostrel import *\n"))
            << logger().text();
    }

    // The nodes and their script objects go while the interpreter still runs.
    void tearDown()
    {
        SpriteTestKernel::tearDown();
        if (m_script == nullptr)
        {
            return;
        }
        if (m_running)
        {
            unregisterConstsApi();
            unregisterNodeApi();
            m_script->finalize();
        }
        provider()->unregisterService("ScriptService");
        destroyScriptEngine(m_script);
        m_script = nullptr;
    }

    // The object's script object under `name` in `__main__`.
    void expose(const char* name, Scriptable* object) const
    {
        PyObject* embed = object->getEmbed();
        ASSERT_NE(embed, nullptr) << name;
        ASSERT_EQ(PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, embed), 0);
    }
    bool run(const std::string& code) const { return runScript(code); }
    std::string eval(const std::string& expression) const { return evalScript(expression); }
    // The error log's texts joined.
    std::string errors()
    {
        std::string text;
        for (const std::string& line : linesAt(LM_ERROR))
        {
            text += line + "\n";
        }
        return text;
    }

private:
    ScriptEngine* m_script = nullptr;
    bool m_running = false;
};
} // namespace Ostrel::Tests
