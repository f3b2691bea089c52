#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "SaplineTestSupport.h"

#include <cstdio>
#include <string>

// Starts and stops the interpreter itself: a program of its own.

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
struct Thing
{
    int value = 3;
};

int s_destroyed = 0;

void* newThing(const class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    return new Thing;
}

void destroyThing(const class_type_scope_ptr&, void* impl)
{
    ++s_destroyed;
    delete static_cast<Thing*>(impl);
}

int s_adaptersFreed = 0;

class CountedAdapter : public method_adapter_interface
{
public:
    ~CountedAdapter() override { ++s_adaptersFreed; }
    PyObject* call(void*, const class_type_scope_ptr&, PyObject*, PyObject*) override { return ret_none(); }
};

std::string startAndRun()
{
    if (!initialize(false, false))
    {
        return "<no start>";
    }
    captureErrors();
    PyObject* module = module_init("Restart");
    set_currentmodule(module);
    class_registrar<Thing>("Thing", nullptr, &newThing, &destroyThing, false, nullptr);
    add_method("get", method<Thing>("get", [](Thing* t) { return t->value; }), class_id<Thing>());
    add_method("counted", method_adapter_interface_ptr(new CountedAdapter), class_id<Thing>());
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyDict_SetItemString(globals, "Restart", module);
    // Objects left alive when the interpreter stops still run their destroy callbacks.
    PyObject* result = exec("kept = [Restart.Thing() for i in range(4)]\n"
                            "text = '%d %d' % (hash('abc') & 0xffff, kept[0].get())\n",
                            globals, globals);
    Py_XDECREF(result);
    return eval("text");
}
} // namespace

TEST(SaplineRestart, StartStopAndStartAgain)
{
    EXPECT_FALSE(is_initialized());
    const std::string first = startAndRun();
    EXPECT_NE(first, "<no start>");
    EXPECT_NE(first, "<error>");
    // A second start while running is refused.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(initialize(false, false));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("already running"), std::string::npos);
    finalize();
    EXPECT_FALSE(is_initialized());
    EXPECT_EQ(s_destroyed, 4);
    // The class's adapters go with the stopped interpreter.
    EXPECT_EQ(s_adaptersFreed, 1);
    EXPECT_EQ(get_class_type_scope(class_id<Thing>()), nullptr);

    const std::string second = startAndRun();
    EXPECT_EQ(second, first);
    EXPECT_EQ(eval("__import__('sys').path"), "[]");
    finalize();
    EXPECT_EQ(s_destroyed, 8);
    finalize(); // stopping twice does nothing
}

namespace
{
struct Counter
{
    int value() { return 7; }
};

int plainValue()
{
    return 8;
}

// Registers `count` module functions of each kind; false when the layer refused one.
bool registerFunctions(int count, char (*names)[16])
{
    static Counter counter;
    try
    {
        for (int i = 0; i != count; ++i)
        {
            std::snprintf(names[i], sizeof(names[i]), "f%d", i);
            def_functor(names[i], &counter, &Counter::value, nullptr);
            names[i][0] = 'g';
            def_function(names[i], &plainValue, nullptr);
        }
    }
    catch (const Sapline_exception&)
    {
        check_error();
        return false;
    }
    return true;
}
} // namespace

// The layer gives its module-function records back when it stops, so each run of the interpreter has
// the whole tables again.
TEST(SaplineRestart, EveryRunHasTheWholeFunctionTables)
{
    static char names[200][16];
    for (int run = 0; run != 3; ++run)
    {
        SCOPED_TRACE(run);
        ASSERT_TRUE(initialize(false, false));
        PyObject* module = module_init("Tables");
        set_currentmodule(module);
        EXPECT_TRUE(registerFunctions(200, names));
        PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
        PyDict_SetItemString(globals, "Tables", module);
        EXPECT_EQ(eval("(Tables.f0(), Tables.f199(), Tables.g0(), Tables.g199())"), "(7, 7, 8, 8)");
        finalize();
    }
}
