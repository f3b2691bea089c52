/*
 * These tests drive the script service from engine code and check its effects from both sides,
 * through the C API and through Python evaluated in the kernel's main dictionary. A
 * ScriptTestKernel owns the running interpreter, and its logger collects script output and errors,
 * so many failures are checked as a null or false answer plus a log line. Small Python snippets
 * define the functions and values that the C++ side then fetches by name. Reference counts, holder
 * counts and a destruction counter show who owns what. Wrappers and holders belong to a running
 * service, so several tests compare state before and after a stop.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptTestKernel.h"

#include "Script/Sapline/Sapline.h"
#include "Script/ScriptModuleFinder.h"

#include <gtest/gtest.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// A class wrapper that answers a tuple naming itself and the object, and counts its destruction.
class TestWrapper final : public ScriptClassInterface
{
public:
    TestWrapper(const char* name, int* destroyed) : m_name(name), m_destroyed(destroyed) {}
    ~TestWrapper() override { ++*m_destroyed; }

    // The address goes into the tuple as a number and is not dereferenced, so a test may pass a
    // made-up pointer. The caller owns the new tuple.
    PyObject* wrap(Scriptable* scriptable) override
    {
        return Py_BuildValue("(sn)", m_name, reinterpret_cast<Py_ssize_t>(scriptable));
    }

private:
    // Both pointers are borrowed. The tests declare the counter after the kernel, so it goes out
    // of scope first; they stop the kernel beforehand so that the destructor still writes into a
    // live int.
    const char* m_name;
    int* m_destroyed;
};

// The reference is borrowed from the main dictionary: callers must not release it, and it stays
// good only while a script keeps the name bound. An absent name gives null.
PyObject* mainObject(ScriptTestKernel& kernel, const char* name)
{
    return PyDict_GetItemString(kernel.mainDict(), name);
}
} // namespace

TEST(ScriptService, CreateAndDestroyFollowTheConvention)
{
    // Without a place to store the result, creation reports failure.
    EXPECT_FALSE(createScriptEngine(nullptr));
    ScriptServiceInterface* service = nullptr;
    ASSERT_TRUE(createScriptEngine(&service));
    EXPECT_EQ(service->getServiceProvider(), nullptr);
    // The finder belongs to the initialised state: a service that was only created has none yet.
    EXPECT_EQ(static_cast<ScriptEngine*>(service)->getModuleFinder(), nullptr);
    destroyScriptEngine(service);
}

TEST(ScriptService, InitializeMakesTheEngineModuleRoutesOutputAndInstallsTheFinder)
{
    ScriptTestKernel kernel(false);
    ASSERT_TRUE(kernel.start());
    EXPECT_TRUE(kernel.logger().contains("init module 'Ostrel'"));
    for (const LogLine& line : kernel.logger().lines())
    {
        // The check above has already found such a line, so this loop can't pass merely by
        // matching nothing.
        if (line.text.find("init module") != std::string::npos)
        {
            EXPECT_EQ(line.level, LM_INFO);
        }
    }
    // Visible from every module without an import.
    EXPECT_EQ(kernel.eval("(Ostrel.__name__, _PYTHON_VERSION, type(_PYTHON_VERSION).__name__)"),
              "('Ostrel', 311.0, 'float')");
    // Identity, not equality: builtins and sys.modules must hold the same module object, or a name
    // added through one would be missing from the other.
    EXPECT_EQ(kernel.eval("__import__('builtins').Ostrel is __import__('sys').modules['Ostrel']"), "True");
    EXPECT_EQ(kernel.eval("[hasattr(Ostrel, name) for name in "
                          "('ScriptLogger', 'ErrorScriptLogger', 'ScriptModuleFinder')]"),
              "[True, True, True]");
    // Python asks the meta_path finders in order, so index 0 means the engine's finder is tried
    // before the standard ones.
    EXPECT_EQ(kernel.eval("type(__import__('sys').meta_path[0]).__name__"), "'ScriptModuleFinder'");
    EXPECT_EQ(Sapline::get_currentmodule(), kernel.script()->getEngineModule());
    ASSERT_NE(kernel.script()->getModuleFinder(), nullptr);
    // Both calls return borrowed references, so nothing is released here.
    EXPECT_EQ(kernel.script()->getModuleFinder()->getEmbed(),
              PyList_GetItem(PySys_GetObject("meta_path"), 0));
    EXPECT_EQ(Py_DevelopmentModeFlag, 0);
    // Scripts construct no finder.
    EXPECT_EQ(kernel.eval("Ostrel.ScriptModuleFinder()"), "<error>");
    EXPECT_NE(kernel.textAt(LM_ERROR).find("invalid construct 'ScriptModuleFinder'"), std::string::npos);
}

TEST(ScriptService, DevelopmentFlagComesFromThePlatform)
{
    // The flag is a global of the process. With true first, the second round also proves that a
    // start writes 0 over the 1 left behind.
    for (bool development : {true, false})
    {
        TestPlatform platform(development);
        ScriptTestKernel kernel(false);
        // Registered before the start, because the flag is expected to be right as soon as start
        // returns.
        kernel.provider()->registerService("PlatformService", &platform);
        ASSERT_TRUE(kernel.start());
        EXPECT_EQ(Py_DevelopmentModeFlag, development ? 1 : 0);
        // The interpreter stops while the platform is still registered, and the platform, declared
        // before the kernel, outlives it.
        kernel.stop();
        kernel.provider()->unregisterService("PlatformService");
    }
}

TEST(ScriptService, FinalizeStopsTheInterpreterAndAStartAfterItWorks)
{
    ScriptTestKernel kernel;
    int destroyed = 0;
    kernel.script()->setWrapper(kernel.str("Sprite"), new TestWrapper("sprite", &destroyed));
    ASSERT_TRUE(kernel.run("print('first run')"));
    // Taken just before the stop, so the later comparison shows that shutting down logs nothing.
    const size_t first = kernel.logger().lines().size();
    kernel.stop();
    EXPECT_FALSE(Sapline::is_initialized());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kernel.script()->getModuleFinder(), nullptr);
    EXPECT_EQ(kernel.logger().lines().size(), first);

    ASSERT_TRUE(kernel.start());
    ASSERT_TRUE(kernel.run("print('second run', _PYTHON_VERSION)"));
    // print writes each item and separator as a piece of its own.
    EXPECT_NE(kernel.textAt(LM_WARNING).find("second run 311.0\n"), std::string::npos);
}

TEST(ScriptService, GlobalModulesAndCurrentModule)
{
    ScriptTestKernel kernel;
    PyObject* value = PyUnicode_FromString("yes");
    kernel.script()->addGlobalModule("_DEVELOPMENT", value);
    // The test gives up its own reference, and the name must still evaluate afterwards, so the
    // registration has to keep the value alive by itself.
    Py_DECREF(value);
    EXPECT_EQ(kernel.eval("_DEVELOPMENT"), "'yes'");
    kernel.script()->removeGlobalModule("_DEVELOPMENT");
    EXPECT_EQ(kernel.eval("'_DEVELOPMENT' in dir(__import__('builtins'))"), "False");
    // Removing an unknown name must be harmless: a KeyError left pending would surface in some
    // later, unrelated call.
    kernel.script()->removeGlobalModule("_NEVER_ADDED");
    EXPECT_EQ(PyErr_Occurred(), nullptr);

    PyObject* module = Sapline::module_init("Other");
    kernel.script()->setCurrentModule(module);
    EXPECT_EQ(Sapline::get_currentmodule(), module);
}

TEST(ScriptService, WrapByTypeName)
{
    ScriptTestKernel kernel;
    int destroyed = 0;
    kernel.script()->setWrapper(kernel.str("Sprite"), new TestWrapper("sprite", &destroyed));
    kernel.script()->setWrapper(kernel.str("Node"), new TestWrapper("node", &destroyed));
    // A second wrapper for a type is not used; the service disposes of it.
    kernel.script()->setWrapper(kernel.str("Sprite"), new TestWrapper("second", &destroyed));
    // The refused wrapper is destroyed at once, not at the stop, and the 'sprite' answer below
    // shows that the first one stayed in use.
    EXPECT_EQ(destroyed, 1);

    // A fake object: 0x40 is 64, the number expected in the tuples.
    auto* object = reinterpret_cast<Scriptable*>(static_cast<uintptr_t>(0x40));
    PyObject* sprite = kernel.script()->wrap(kernel.str("Sprite"), object);
    ASSERT_NE(sprite, nullptr);
    EXPECT_STREQ(Sapline::object_repr(sprite), "('sprite', 64)");
    Py_DECREF(sprite);
    PyObject* node = kernel.script()->wrap(kernel.str("Node"), object);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(Sapline::object_repr(node), "('node', 64)");
    Py_DECREF(node);

    EXPECT_EQ(kernel.script()->wrap(kernel.str("Movie"), object), nullptr);
    EXPECT_NE(kernel.textAt(LM_ERROR).find("ScriptEngine::wrap not found type Movie"), std::string::npos);

    kernel.stop();
    // One refused wrapper plus the two registered ones, which the stop destroys.
    EXPECT_EQ(destroyed, 3);
}

TEST(ScriptService, CallsWithFormatStrings)
{
    ScriptTestKernel kernel;
    ASSERT_TRUE(kernel.run("calls = []\n"
                           "def record(*args):\n"
                           "    calls.append(args)\n"
                           "    return len(args)\n"
                           "def fail(*args):\n"
                           "    raise ValueError('handler failed')\n"));
    PyObject* record = mainObject(kernel, "record");
    PyObject* fail = mainObject(kernel, "fail");
    ScriptServiceInterface* script = kernel.script();
    PyObject* object = PyUnicode_FromString("node");

    script->callFunction(record, "()");
    script->callFunction(record, "(O)", object);
    // Floats such as 0.5, 1.5 and -2.0 are exact in binary, so their text in the list matches
    // without rounding.
    script->callFunction(record, "(if)", 7, 0.5);
    // 4294967295 is the largest 32-bit unsigned value; read as signed it would arrive as -1.
    script->callFunction(record, "(Iffi)", 4294967295u, 1.5, -2.0, -3);
    // Unlike callFunction, askFunction hands the result over as a new reference, which the caller
    // releases. Here record returns its argument count, 3.
    PyObject* answer = script->askFunction(record, "(OiO)", object, 9, Py_None);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(PyLong_AsLong(answer), 3);
    Py_DECREF(answer);
    EXPECT_EQ(kernel.eval("calls"),
              "[(), ('node',), (7, 0.5), (4294967295, 1.5, -2.0, -3), ('node', 9, None)]");

    // A script error is printed with its traceback and cleared; the engine sees null or nothing.
    const size_t errorsBefore = kernel.linesAt(LM_ERROR).size();
    EXPECT_EQ(script->askFunction(fail, "(i)", 1), nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    script->callFunction(fail, "()");
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    const std::string errors = kernel.textAt(LM_ERROR);
    EXPECT_GT(kernel.linesAt(LM_ERROR).size(), errorsBefore);
    EXPECT_NE(errors.find("Traceback"), std::string::npos);
    EXPECT_NE(errors.find("ValueError: handler failed"), std::string::npos);
    Py_DECREF(object);
}

TEST(ScriptService, GetModuleFunction)
{
    ScriptTestKernel kernel;
    // Calling the module type builds a module object directly, with no file and no import.
    ASSERT_TRUE(kernel.run("import sys\nmod = type(sys)('handlers')\nmod.onInitialize = lambda: True\n"));
    PyObject* module = mainObject(kernel, "mod");
    PyObject* function = kernel.script()->getModuleFunction(module, "onInitialize");
    ASSERT_NE(function, nullptr);
    PyObject* result = kernel.script()->askFunction(function, "()");
    EXPECT_EQ(result, Py_True);
    // The checks above don't end the test on failure, so the result may be null here.
    Py_XDECREF(result);
    Py_DECREF(function);
    // A missing handler is a null answer and leaves no error for engine code.
    EXPECT_EQ(kernel.script()->getModuleFunction(module, "onPreparation"), nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST(ScriptService, CreateEntityFailuresAreLoggedAndAnswerNull)
{
    // No entity class is registered in this kernel, so no cast of an entity exists.
    ScriptTestKernel kernel;
    ScriptServiceInterface* script = kernel.script();
    EXPECT_EQ(script->createEntity(kernel.str("Entity"), kernel.str("P"), nullptr), nullptr);
    EXPECT_TRUE(kernel.logger().contains(
        "ScriptEngine.createEntity: can't create object 'Entity' (_generator == 0)"));

    ASSERT_TRUE(kernel.run("def broken():\n    raise RuntimeError('no entity today')\n"
                           "kept = object()\n"
                           "def number():\n    return 42\n"
                           "def same():\n    return kept\n"));
    // A generator that raises ends as "invalid create", with the Python error logged as well.
    EXPECT_EQ(script->createEntity(kernel.str("Entity"), kernel.str("P"), mainObject(kernel, "broken")),
              nullptr);
    EXPECT_TRUE(
        kernel.logger().contains("ScriptEngine.createEntity: can't create object 'Entity' (invalid create)"));
    EXPECT_NE(kernel.textAt(LM_ERROR).find("RuntimeError: no entity today"), std::string::npos);

    // Without the cast every answer is refused: logged, its reference given back, nothing thrown to the
    // caller and no script error left pending.
    PyObject* kept = mainObject(kernel, "kept");
    // The count is read on a plain object because a small number such as 42 is shared by the whole
    // interpreter and would show no leak reliably.
    const Py_ssize_t references = Py_REFCNT(kept);
    for (const char* generator : {"number", "same"})
    {
        SCOPED_TRACE(generator);
        // Cleared for each generator, so the second round can't pass on the messages of the first.
        kernel.logger().clear();
        // A non-null start value, so the null checked below must come from createEntity.
        Entity* entity = reinterpret_cast<Entity*>(1);
        EXPECT_NO_THROW(entity = script->createEntity(kernel.str("Entity"), kernel.str("P"),
                                                      mainObject(kernel, generator)));
        EXPECT_EQ(entity, nullptr);
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        EXPECT_TRUE(kernel.logger().contains(
            "ScriptEngine.createEntity: can't extract entity 'Entity' (invalid cast)"));
        EXPECT_NE(kernel.textAt(LM_ERROR).find("extract invalid find cast for "), std::string::npos)
            << kernel.textAt(LM_ERROR);
    }
    EXPECT_EQ(Py_REFCNT(kept), references);
}

TEST(ScriptService, StringizeFromStrAndBytes)
{
    ScriptTestKernel kernel;
    ScriptEngine* script = kernel.script();
    ASSERT_TRUE(kernel.run("class Name(bytes):\n    pass\n"
                           "values = ['Ostrel', b'Ostrel', Name(b'Ostrel'), 'caf\\u00e9']\n"));
    PyObject* values = mainObject(kernel, "values");
    // The first three values are a str, a bytes and an instance of a bytes subclass; all must give
    // the same six characters.
    for (Py_ssize_t index = 0; index != 3; ++index)
    {
        const_string out;
        ASSERT_TRUE(script->stringize(PyList_GetItem(values, index), out)) << index;
        EXPECT_EQ(out, kernel.str("Ostrel")) << index;
        EXPECT_EQ(out.size(), 6u);
    }
    const_string accented;
    ASSERT_TRUE(script->stringize(PyList_GetItem(values, 3), accented));
    // The one character U+00E9 becomes two bytes in UTF-8, C3 A9.
    EXPECT_EQ(accented, "caf\xc3\xa9");
    // The holder uses the string's own bytes and keeps the string alive.
    PyObject* bytes = PyList_GetItem(values, 1);
    const_string direct;
    ASSERT_TRUE(script->stringize(bytes, direct));
    // Equal addresses, not just equal text, prove that no copy was made.
    EXPECT_EQ(direct.c_str(), PyBytes_AS_STRING(bytes));
    // The list held the script's references to these objects; once it is gone, the two strings
    // must still read correctly.
    ASSERT_TRUE(kernel.run("del values\nimport gc\ngc.collect()\n"));
    EXPECT_EQ(direct, "Ostrel");
    EXPECT_EQ(accented, "caf\xc3\xa9");

    for (const char* bad : {"5", "None", "bytearray(b'x')", "['a']"})
    {
        PyObject* object = PyRun_String(bad, Py_eval_input, kernel.mainDict(), kernel.mainDict());
        ASSERT_NE(object, nullptr) << bad;
        // Filled beforehand to show that a refused object leaves the output untouched.
        const_string out = kernel.str("kept");
        EXPECT_FALSE(script->stringize(object, out)) << bad;
        EXPECT_EQ(out, "kept");
        Py_DECREF(object);
    }
    EXPECT_TRUE(kernel.logger().contains("ScriptEngine::stringize invalid stringize object 5"));
    EXPECT_TRUE(kernel.logger().contains("ScriptEngine::stringize invalid stringize object None"));
}

TEST(ScriptService, StringizeKeepsTheHolderOfAnEqualValue)
{
    ScriptTestKernel kernel;
    ScriptEngine* script = kernel.script();
    // Counts are compared with this baseline, since the running kernel may already have holders of
    // its own.
    const uint32_t before = script->getCountHolders();
    PyObject* text = PyUnicode_FromString("SameName");
    const_string out;
    ASSERT_TRUE(script->stringize(text, out));
    EXPECT_EQ(script->getCountHolders(), before + 1);
    const Tolvex::const_string_holder* holder = out.holder();
    // The same text again: no second holder stays, the value keeps the one it has.
    for (int round = 0; round != 3; ++round)
    {
        ASSERT_TRUE(script->stringize(text, out));
        EXPECT_EQ(out.holder(), holder);
        EXPECT_EQ(script->getCountHolders(), before + 1);
    }
    // A value of the string service with the same text keeps its own holder; the script's goes back.
    const_string kernelValue = kernel.str("Other");
    const Tolvex::const_string_holder* kernelHolder = kernelValue.holder();
    PyObject* other = PyBytes_FromString("Other");
    // The count stays at one above the baseline, and that one is the holder still used by `out`.
    ASSERT_TRUE(script->stringize(other, kernelValue));
    EXPECT_EQ(kernelValue.holder(), kernelHolder);
    EXPECT_EQ(script->getCountHolders(), before + 1);
    Py_DECREF(other);
    // The last value goes: the holder returns to the pool and drops its string.
    const Py_ssize_t references = Py_REFCNT(text);
    // Dropping the last user gives back exactly one reference. The test's own reference keeps
    // `text` valid for the count that follows.
    out = const_string::none();
    EXPECT_EQ(script->getCountHolders(), before);
    EXPECT_EQ(Py_REFCNT(text), references - 1);
    Py_DECREF(text);
}
