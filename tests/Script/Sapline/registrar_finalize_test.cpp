/*
 * Checks that registered adapters live exactly as long as the interpreter. One type is filled
 * twice, first through the registrar's helper chain and then through counting adapters added under
 * the id the chain returns. A script then calls both sets on one shared object, and the counter is
 * read before and after finalize. The order matters: the count must still be zero after the calls,
 * and the interpreter can be asked nothing once it has stopped.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "SaplineTestSupport.h"

#include <string>

// Starts and stops the interpreter itself: a program of its own.

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
struct Dial
{
    int getValue() const { return value; }
    void setValue(int v) { value = v; }
    int twice() const { return 2 * value; }
    int value = 4;
};

struct DialHolder
{
    int offset(Dial* dial, int by) { return dial->value + by; }
};

// Raised by each destroyed counted adapter. Being a plain static, it can still be read after the
// interpreter has stopped.
int s_freed = 0;

// Every adapter kind of the chain, counting its destruction.
template <class Base> class counted : public Base
{
public:
    using Base::Base;
    // Runs when an adapter is deleted through its interface pointer, so the count shows real
    // deletions and not mere removal from a table.
    ~counted() override { ++s_freed; }
};

int describeDial(Dial* dial)
{
    return dial->value * 100;
}

PyObject* reprDial(PyObject*, Dial* dial)
{
    return PyUnicode_FromFormat("<dial %d>", dial->value);
}
} // namespace

TEST(SaplineRegistrar, OneChainFillsOneTypeAndEachAdapterGoesOnceAtFinalize)
{
    ASSERT_TRUE(initialize(false, false));
    captureErrors();
    PyObject* module = module_init("Registrar");
    set_currentmodule(module);
    // Adapters are given this object's address, so it is static and outlives them.
    static DialHolder holder;
    using getter = int (Dial::*)() const;
    using setter = void (Dial::*)(int);
    using proxy = int (DialHolder::*)(Dial*, int);
    // One chain of every helper kind.
    const uint32_t id = class_registrar<Dial>("Dial", nullptr, &refuse_new, &destroy_nothing, false, nullptr)
                            .def_method("getValue", &Dial::getValue)
                            .def_property("level", &Dial::getValue, &Dial::setValue)
                            .def_depricated("getOld", &Dial::getValue, "use getValue")
                            .def_proxy_member("shift", &holder, &DialHolder::offset)
                            .def_proxy_function("describe", &describeDial)
                            .get_class_id();
    // The same definitions the helpers make, as counted adapters handed to the same scope.
    add_method("twice",
               method_adapter_interface_ptr(new counted<method_adapter<Dial, getter>>(&Dial::twice, "twice")),
               id);
    add_method("old",
               method_adapter_interface_ptr(
                   new counted<method_adapter_depricated<Dial, getter>>(&Dial::twice, "old", "use twice")),
               id);
    // The holder is the object called and the dial becomes its first argument, so the script's
    // offset(1) reaches offset(&dial, 1).
    add_method("offset",
               method_adapter_interface_ptr(new counted<method_adapter_proxy_member<Dial, DialHolder, proxy>>(
                   &holder, &DialHolder::offset, "offset")),
               id);
    add_member("value",
               member_adapter_interface_ptr(new counted<member_adapter_property<Dial, getter, setter>>(
                   "value", &Dial::getValue, &Dial::setValue)),
               id);
    set_repr(Tolvex::intrusive_ptr<repr_adapter_interface>(new counted<repr_adapter<Dial>>(&reprDial)), id);
    register_type_cast(new extract_class_type_ptr<Dial>);

    // Static storage fits the class's destroy callback, destroy_nothing: the script object refers
    // to a dial that it does not own.
    static Dial dial;
    PyObject* object = ptr(&dial);
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyDict_SetItemString(globals, "dial", object);
    // The dictionary took its own reference, so this one is given back.
    Py_DECREF(object);
    PyObject* result = exec("dial.value = 6\n"
                            "seen = (dial.getValue(), dial.twice(), dial.old(), dial.offset(1), dial.value, "
                            "repr(dial))\n"
                            "dial.level = 6\n"
                            "chain = (dial.level, dial.getOld(), dial.shift(2), dial.describe())\n",
                            globals, globals);
    Py_XDECREF(result);
    // The script's assignment went through the setter, replacing 4 with 6: twice and old give 2 *
    // 6 = 12, offset(1) gives 6 + 1 = 7.
    EXPECT_EQ(eval("seen"), "(6, 12, 12, 7, 6, '<dial 6>')");
    EXPECT_EQ(eval("chain"), "(6, 6, 8, 600)");
    EXPECT_EQ(eval("sorted(k for k in ('getValue', 'level', 'getOld', 'shift', 'describe', 'twice', 'old', "
                   "'offset', 'value') if k in type(dial).__dict__)"),
              "['describe', 'getOld', 'getValue', 'level', 'offset', 'old', 'shift', 'twice', 'value']");
    // Registration and calls destroyed nothing: the scope is every adapter's only owner.
    EXPECT_EQ(s_freed, 0);
    finalize();
    // Five counted adapters were added: twice, old, offset, value and the repr. Those made by the
    // chain are not counted.
    EXPECT_EQ(s_freed, 5);
}
