/*
 * Binds the script API's own registrations and a small two-float class into one test module, so
 * that adapter tests can use them from script. The kernel, the script service and the module are
 * made first, in that order, because the registrations rely on them; the interpreter must already
 * be running. After that, control comes back through the callbacks handed to the registrar, for
 * text, hash, comparison, conversion and item access.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "AdapterTestTypes.h"

#include "Script/ScriptEngine.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptValueConverters.h"

#include <cstdio>
#include <string>

namespace Sapline::Tests
{
int s_itemReads = 0;

Ostrel::Tests::TestKernel& kernel()
{
    // Never destroyed: constant strings held by script objects go with the interpreter, at the very end.
    static auto* s_kernel = new Ostrel::Tests::TestKernel;
    return *s_kernel;
}

Tolvex::const_string str(const char* text)
{
    return kernel().str(text);
}

// Each step gives a borrowed reference, so the caller must not release the result. An absent name
// gives null without setting a Python error.
PyObject* mainObject(const char* name)
{
    return PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name);
}

namespace
{
// A value class of the tests: a pair of floats with a text form, a hash, comparisons, a conversion of
// tuples and an item access that counts its reads.
PyObject* text(const std::string& value)
{
    return PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
}

// The %g format drops trailing zeros and keeps six significant digits: 1.5 and 2 give the text
// form "<Pair: 1.5 2>".
std::string number(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    return buffer;
}

PyObject* reprPair(PyObject*, Pair* p)
{
    return text("<Pair: " + number(p->a) + " " + number(p->b) + ">");
}

// Scaling by 1000 keeps three decimals: a = 1, b = 2 gives 1000 * 31 + 2000 = 33000. Values that
// differ only below a thousandth can share a hash.
uint32_t hashPair(PyObject*, Pair* p)
{
    return static_cast<uint32_t>(p->a * 1000.0f) * 31u + static_cast<uint32_t>(p->b * 1000.0f);
}

// The type test must come first, since the PySequence_Fast macros work only on lists and tuples.
// The output is written after both numbers are read, so a failed conversion leaves it untouched.
bool convertPair(PyObject* object, void* out, void*)
{
    if (!(PyTuple_Check(object) || PyList_Check(object)) || PySequence_Fast_GET_SIZE(object) != 2)
    {
        return false;
    }
    PyObject** items = PySequence_Fast_ITEMS(object);
    float a = 0.0f;
    float b = 0.0f;
    if (!extract_float(items[0], a) || !extract_float(items[1], b))
    {
        return false;
    }
    *static_cast<Pair*>(out) = Pair{a, b};
    return true;
}

// The other side may be a bound Pair or anything that converts to one, such as (1, 2). Less orders
// by a, then by b, so (1, 2) comes before (1, 3). False means that the comparison isn't handled,
// and result is then left as it was.
bool comparePair(PyObject*, Pair* p, PyObject* other, SaplineOperatorCompare op, bool& result)
{
    Pair value;
    void* impl = nullptr;
    if (type_info_cast(other, class_id<Pair>(), class_id<Pair*>(), &impl))
    {
        value = *static_cast<Pair*>(impl);
    }
    else if (!convert_object(other, class_id<Pair>(), &value))
    {
        return false;
    }
    switch (op)
    {
    case POC_Equal:
        result = p->a == value.a && p->b == value.b;
        return true;
    case POC_NotEqual:
        result = !(p->a == value.a && p->b == value.b);
        return true;
    case POC_Less:
        result = p->a < value.a || (p->a == value.a && p->b < value.b);
        return true;
    default:
        return false;
    }
}

float itemPair(Pair* p, uint32_t index)
{
    // Counted before the range check, so a read of index 2 is counted even though it raises.
    ++s_itemReads;
    if (index >= 2)
    {
        throw_exception();
    }
    return index == 0 ? p->a : p->b;
}

Ostrel::ScriptServiceInterface* scriptService()
{
    // Never initialised: it only makes constant strings of script strings (stringize).
    static Ostrel::ScriptServiceInterface* s_script = []
    {
        Ostrel::ScriptServiceInterface* script = nullptr;
        Ostrel::createScriptEngine(&script);
        script->setServiceProvider(kernel().provider());
        kernel().provider()->registerService("ScriptService", script);
        return script;
    }();
    return s_script;
}
} // namespace

void registerValueClasses()
{
    static bool done = false;
    if (done)
    {
        return;
    }
    // Set before the work starts, so a call that stops at a failed assertion is not repeated by
    // the next one.
    done = true;
    kernel();
    scriptService();
    testModule();

    // The script API's own registrations, in the application's order, into the test module.
    ASSERT_TRUE(Ostrel::registerConstsApi(kernel().provider()));
    ASSERT_TRUE(Ostrel::registerMathApi(kernel().provider()));
    ASSERT_TRUE(Ostrel::registerValueConverters(kernel().provider()));

    class_registrar<Pair>("Pair", nullptr, &construct_value, &destroy_nothing, true, nullptr)
        .def_init<float, float>()
        .def_member("a", &Pair::a)
        .def_member("b", &Pair::b)
        .def_sequence(&itemPair)
        .def_repr(&reprPair)
        .def_hash(&hashPair)
        .def_compare(&comparePair)
        .def_convert(&convertPair, nullptr);
    register_type_cast(new extract_struct_type_ref<Pair>);
}
} // namespace Sapline::Tests
