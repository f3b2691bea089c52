/*
 * Checks how bound C++ classes behave as Python types: inheritance, ownership, operator slots,
 * values kept inside the object, and C++ exceptions. registerClasses() registers Counter, Named
 * and Sprite once per process, and the fixture calls it before each test, then clears the error
 * log and the record of destroyed sprites. Point and Fragile are registered by the tests that use
 * them. Small adapter classes receive the object's address and its class scope from a slot, and
 * the tests drive them through script text or by calling the binding functions directly. Tests
 * mostly delete their script names at the end, because objects left in `__main__` would outlive
 * them.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "SaplineTestSupport.h"

#include <new>
#include <stdexcept>
#include <string>

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
// Engine classes with a base that does not start the derived object, so upcasts move the pointer.
struct Counter
{
    virtual ~Counter() = default;
    int count = 0;
};

struct Named
{
    virtual ~Named() = default;
    virtual std::string describe() const { return "named " + name; }
    std::string name = "plain";
};

struct Sprite : Counter, Named
{
    // Answers even when the call comes through a Named pointer, so the word `sprite` in a result
    // shows that virtual dispatch worked on the adjusted address.
    std::string describe() const override { return "sprite " + name; }
    // Serves as the hash and as the comparison value too; a sprite fresh from a script answers 4.
    int frames = 4;
};

// Written by destroySprite and reset before each test, so a test can count how many sprites the
// binding destroyed.
struct Destroyed
{
    int calls = 0;
    // Only an address to compare with; the object behind it has been deleted.
    void* last = nullptr;
};
Destroyed s_destroyed;

// For classes that a script may not create: the throw reaches the script as a RuntimeError and no
// object is made.
void* refuseNew(const class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    throw_exception();
}

// The heap object belongs to the script object that asked for it and is released through
// destroySprite.
void* newSprite(const class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    return new Sprite;
}

void destroySprite(const class_type_scope_ptr&, void* impl)
{
    ++s_destroyed.calls;
    s_destroyed.last = impl;
    // A void pointer carries no offset, so impl must be the very address that `new Sprite` gave; a
    // pointer to the Named part would be wrong here.
    delete static_cast<Sprite*>(impl);
}

// For classes whose objects are not the script's to free.
void destroyNothing(const class_type_scope_ptr&, void*) {}

class SpriteRepr : public repr_adapter_interface
{
public:
    PyObject* repr(PyObject*, void* impl, const class_type_scope_ptr& scope) override
    {
        // Goes from the class id to the pointer type id through the scope, where the hash adapter
        // below casts directly. Both reach the same Sprite, since impl is the start of the object.
        auto* sprite = static_cast<Sprite*>(meta_cast(impl, class_id<Sprite>(), class_id<Sprite*>(), scope));
        return unicode_from_utf8(("<Sprite " + sprite->name + ">").c_str());
    }
};

class SpriteHash : public hash_adapter_interface
{
public:
    long hash(PyObject*, void* impl, const class_type_scope_ptr&) override
    {
        // Matches the comparison below: a sprite with 5 frames equals the integer 5 and hashes to
        // 5 as well.
        return static_cast<Sprite*>(impl)->frames;
    }
};

// The return value says whether the comparison applies at all, and the answer itself goes into
// result. The two must not be mixed: false with result untouched means `not implemented`, not
// `unequal`.
class SpriteCompare : public compare_adapter_interface
{
public:
    bool compare(PyObject*, void* impl, const class_type_scope_ptr&, PyObject* other,
                 SaplineOperatorCompare op, bool& result) override
    {
        int32_t value = 0;
        // For anything that is not an integer the interpreter falls back to comparing identity.
        // This return comes before lastOp is written, so such a comparison leaves no trace there.
        if (!extract_int(other, value))
        {
            return false;
        }
        const int frames = static_cast<Sprite*>(impl)->frames;
        lastOp = op;
        // Only equality has a branch of its own; every other op is answered as less. With 5
        // frames, `== 5` is true, `== 6` false and `< 9` true.
        result = op == POC_Equal ? frames == value : frames < value;
        return true;
    }
    // Lets a test see which op reached the adapter. It keeps its value between tests, so a test
    // sets it or makes a comparison before reading it.
    static inline SaplineOperatorCompare lastOp = POC_Less;
};

// The member is registered on Named but is also read and written on sprites, where impl is the
// start of the Sprite. Both directions therefore go through meta_cast_to<Named> before touching
// the field.
class NameMember : public member_adapter_interface
{
public:
    PyObject* get(void* impl, const class_type_scope_ptr& scope) override
    {
        return ptr(meta_cast_to<Named>(impl, scope)->name);
    }
    bool set(void* impl, PyObject* value, const class_type_scope_ptr& scope) override
    {
        try
        {
            // Converts straight into the engine's field, so the new name is visible in C++ at
            // once. Both str and bytes are accepted.
            extract(value, meta_cast_to<Named>(impl, scope)->name);
            return true;
        }
        catch (const Sapline_exception&)
        {
            // A refused value is reported by the return value; the binding's exception goes no
            // further than this adapter.
            return false;
        }
    }
};

// Registers the test classes once: Counter and Named as bases of Sprite.
void registerClasses()
{
    // SetUp calls this before each test, while the class tables last for the whole process; the
    // flag keeps the registration to one run.
    static bool done = false;
    if (done)
    {
        return;
    }
    done = true;
    testModule();
    // Named* gets its id before Counter*, so Named comes first among Sprite's script bases although the
    // registration lists Counter first.
    class_id<Named*>();
    class_registrar<Counter>("Counter", nullptr, &refuseNew, &destroyNothing, false, nullptr);
    class_registrar<Named>("Named", nullptr, &refuseNew, &destroyNothing, false, nullptr);
    // The only one of the three that a script can create, and so the only one with a destroy
    // callback that deletes.
    class_registrar<Sprite> sprite("Sprite", nullptr, &newSprite, &destroySprite, false, nullptr,
                                   bases<Counter, Named>{});

    // The lambda takes a Named pointer. When called on a sprite it must get the adjusted address,
    // and the virtual call then finds Sprite's version.
    add_method("describe", method<Named>("describe", [](Named* self) { return self->describe(); }),
               class_id<Named>());
    add_method("getCount", method<Counter>("getCount", [](Counter* self) { return self->count; }),
               class_id<Counter>());
    add_method("setFrames",
               method<Sprite, int32_t>("setFrames", [](Sprite* self, int32_t n) { self->frames = n; }),
               class_id<Sprite>());
    add_method("getFrames", method<Sprite>("getFrames", [](Sprite* self) { return self->frames; }),
               class_id<Sprite>());
    add_member("name", Tolvex::intrusive_ptr<member_adapter_interface>(new NameMember), class_id<Named>());
    set_repr(Tolvex::intrusive_ptr<repr_adapter_interface>(new SpriteRepr), class_id<Sprite>());
    set_hash(Tolvex::intrusive_ptr<hash_adapter_interface>(new SpriteHash), class_id<Sprite>());
    set_compare(Tolvex::intrusive_ptr<compare_adapter_interface>(new SpriteCompare), class_id<Sprite>());
    // These casts are kept under the pointer types' ids. The one for Named lets extract() fill a
    // Named pointer from a sprite object.
    registration_type_cast(class_id<Sprite*>(), type_cast_ptr(new extract_class_type_ptr<Sprite>));
    registration_type_cast(class_id<Named*>(), type_cast_ptr(new extract_class_type_ptr<Named>));
}

class ObjectModel : public testing::Test
{
protected:
    // The classes come first, so that the log is cleared of anything the registration wrote. A
    // sprite left over from an earlier test and freed later would still add to the destroy count.
    void SetUp() override
    {
        registerClasses();
        takeErrors();
        s_destroyed = {};
    }
    const class_type_scope_ptr& spriteScope() { return get_class_type_scope(class_id<Sprite>()); }

    // Puts an object into `__main__` under a name (the reference is handed over).
    void bind(const char* name, PyObject* object)
    {
        // The dictionary takes its own reference, and the one handed in is dropped next. The
        // caller's pointer stays usable only while the name exists.
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, object);
        Py_DECREF(object);
    }
};
} // namespace

TEST_F(ObjectModel, ScriptBasesFollowThePointerTypeIds)
{
    // Ids are given out at the first request, and registerClasses() asks for the Named pointer
    // type first. The method resolution order checked below follows from that.
    EXPECT_LT(class_id<Named*>(), class_id<Counter*>());
    // Both bases derive from Sapline_base_type, so Python places it after the two of them.
    EXPECT_EQ(eval("[c.__name__ for c in SaplineTest.Sprite.__mro__]"),
              "['Sprite', 'Named', 'Counter', 'Sapline_base_type', 'object']");
    EXPECT_EQ(eval("SaplineTest.Counter.__bases__[0].__name__"), "'Sapline_base_type'");
}

TEST_F(ObjectModel, BaseMethodsReachTheBasePartOfADerivedObject)
{
    // A local object wrapped by a holder: the script side refers to it but does not own it, so the
    // name has to go before this scope ends.
    Sprite sprite;
    sprite.name = "hero";
    sprite.count = 12;
    bind("s", create_holder(class_id<Sprite>(), &sprite));
    EXPECT_EQ(eval("s.describe()"), "'sprite hero'"); // virtual call through the Named part
    EXPECT_EQ(eval("s.getCount()"), "12");
    EXPECT_EQ(eval("(isinstance(s, SaplineTest.Named), isinstance(s, SaplineTest.Counter))"), "(True, True)");
    // Calls the base class's method through the class, with the derived object as an explicit
    // argument; the upcast has to happen here as well.
    EXPECT_EQ(eval("SaplineTest.Named.describe(s)"), "'sprite hero'");
    EXPECT_EQ(eval("s.name"), "'hero'");
    ASSERT_TRUE(run("s.name = b'bytes'"));
    EXPECT_EQ(sprite.name, "bytes");
    ASSERT_TRUE(run("s.name = 'text'"));
    EXPECT_EQ(sprite.name, "text");

    // The pointer cast answers the pointer to the part the caller asked for.
    PyObject* object = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "s");
    void* named = nullptr;
    ASSERT_TRUE(type_info_cast(object, class_id<Named>(), class_id<Named*>(), &named));
    EXPECT_EQ(named, static_cast<Named*>(&sprite));
    // Counter fills the start of the sprite, so the Named part must lie at another address. Equal
    // pointers would mean that no adjustment took place.
    EXPECT_NE(named, static_cast<void*>(&sprite));
    EXPECT_TRUE(instance_of_type(object, class_id<Sprite>()));
    // Unlike isinstance() in the script, which accepts the base, this check is for the bound class
    // itself.
    EXPECT_FALSE(instance_of_type(object, class_id<Named>()));
    Named* extracted = nullptr;
    extract(object, extracted);
    EXPECT_EQ(extracted, static_cast<Named*>(&sprite));
    run("del s");
}

TEST_F(ObjectModel, MethodDescriptorsThroughTheClass)
{
    EXPECT_EQ(eval("type(SaplineTest.Sprite.__dict__['getFrames']).__name__"),
              "'Sapline_method_generator_type'");
    EXPECT_EQ(eval("SaplineTest.Sprite.getFrames.__name__"), "'getFrames'");
    // Without an instance there is nothing to call on, which gives the binding's own text rather
    // than the interpreter's.
    EXPECT_FALSE(run("SaplineTest.Sprite.getFrames()"));
    EXPECT_NE(takeErrors().find("RuntimeError: method_call: getFrames take none args"), std::string::npos);
    // A descriptor does not apply to an object of another class.
    EXPECT_FALSE(run("SaplineTest.Sprite.getFrames(3)"));
    EXPECT_NE(takeErrors().find("TypeError"), std::string::npos);
    // A bound method read through an instance keeps working after the name is gone.
    ASSERT_TRUE(run("s = SaplineTest.Sprite()\nm = s.getFrames\ndel s\nresult = m()"));
    // 4 is the default number of frames. The bound method kept the sprite alive after `del s`.
    EXPECT_EQ(eval("result"), "4");
    EXPECT_EQ(eval("type(m).__name__"), "'Sapline_method_caller_type'");
    // Drops the last hold on the sprite now, so that its destruction does not fall into another
    // test's count.
    run("del m");
}

TEST_F(ObjectModel, UnwrappedObjectsReportUnbindTexts)
{
    auto* sprite = new Sprite;
    PyObject* object = create_holder(class_id<Sprite>(), sprite);
    // Hands over the only reference. `object` can still be used below because `__main__` holds it
    // under the name `s`.
    bind("s", object);
    EXPECT_TRUE(is_wrap(object));
    EXPECT_TRUE(is_holder(object));
    EXPECT_EQ(unwrap(object), sprite);
    delete sprite; // the engine object dies
    EXPECT_FALSE(is_wrap(object));

    struct Case
    {
        const char* code;
        const char* text;
    };
    // Each way into the object checks the binding for itself and has its own text, so a new slot
    // needs a row here too. The second row makes the call through the class instead of the
    // instance.
    const Case cases[] = {
        {"s.getFrames()", "RuntimeError: method_call: unbind object"},
        {"SaplineTest.Sprite.getFrames(s)", "RuntimeError: method_call: unbind object"},
        {"s.name", "RuntimeError: py_getmethod: unbind object"},
        {"s.name = 'x'", "RuntimeError: py_setmethod: unbind object"},
        {"repr(s)", "RuntimeError: Sapline: reprfunc unbind object"},
        {"hash(s)", "RuntimeError: Sapline: hashfunc unbind object"},
        {"s == 3", "RuntimeError: Sapline: compare unbind object"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(run(c.code)) << c.code;
        const std::string errors = takeErrors();
        EXPECT_NE(errors.find(c.text), std::string::npos) << c.code << "\n" << errors;
        // Python raises SystemError when a C function returns null without setting an error, or a
        // result with one set. Its absence shows that each slot reported the failure properly.
        EXPECT_EQ(errors.find("SystemError"), std::string::npos) << errors;
    }
    EXPECT_FALSE(instance_of_type(object, class_id<Sprite>()));
    EXPECT_NE(PyErr_Occurred(), nullptr);
    // The direct call leaves its error pending instead of logging it, so check_error() has to run
    // before the log is read.
    check_error();
    EXPECT_NE(takeErrors().find("instance_of_type: unbind object"), std::string::npos);
    void* impl = nullptr;
    EXPECT_FALSE(type_info_cast(object, class_id<Named>(), class_id<Named*>(), &impl));
    check_error();
    EXPECT_NE(takeErrors().find("type_info_cast: unbind object"), std::string::npos);
    run("del s");
}

TEST_F(ObjectModel, DestroyCallbackOnlyForScriptOwnedObjects)
{
    // Counts are compared with this starting value and not with zero, so sprites from elsewhere do
    // no harm.
    const size_t before = spriteScope()->get_object_count();
    Sprite engineOwned;
    PyObject* holder = create_holder(class_id<Sprite>(), &engineOwned);
    EXPECT_EQ(spriteScope()->get_object_count(), before + 1);
    // Releases the last reference to the holder: the object count falls back, but the engine's
    // sprite is left alone.
    Py_DECREF(holder);
    EXPECT_EQ(s_destroyed.calls, 0);
    EXPECT_EQ(spriteScope()->get_object_count(), before);

    auto* owned = new Sprite;
    PyObject* impl = create_impl(class_id<Sprite>(), owned);
    EXPECT_FALSE(is_holder(impl));
    Py_DECREF(impl);
    // create_impl() made the script object the owner, so dropping the last reference runs the
    // callback once, with the original address.
    EXPECT_EQ(s_destroyed.calls, 1);
    EXPECT_EQ(s_destroyed.last, owned);

    // Made by a script: owned by the script object.
    ASSERT_TRUE(run("made = [SaplineTest.Sprite() for i in range(3)]"));
    EXPECT_EQ(spriteScope()->get_object_count(), before + 3);
    ASSERT_TRUE(run("del made"));
    // One from create_impl() above and three from the list: 1 + 3 = 4.
    EXPECT_EQ(s_destroyed.calls, 4);
    EXPECT_EQ(spriteScope()->get_object_count(), before);

    // A class whose new callback refuses gives a script error, no object.
    const size_t counters = get_class_type_scope(class_id<Counter>())->get_object_count();
    EXPECT_FALSE(run("SaplineTest.Counter()"));
    const std::string errors = takeErrors();
    EXPECT_NE(errors.find("RuntimeError"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("SystemError"), std::string::npos) << errors;
    // The refused creation must not leave the class with a raised object count.
    EXPECT_EQ(get_class_type_scope(class_id<Counter>())->get_object_count(), counters);
}

TEST_F(ObjectModel, ScriptSubclassesKeepTheirDictAndTheBinding)
{
    const size_t before = spriteScope()->get_object_count();
    // Hero's __init__ does not call the base version, and the sprite is there all the same: the
    // binding does not depend on a script subclass remembering that call.
    ASSERT_TRUE(run("class Hero(SaplineTest.Sprite):\n"
                    "    def __init__(self):\n"
                    "        self.power = 9\n"
                    "    def twice(self):\n"
                    "        return self.getFrames() * 2\n"
                    "h = Hero()\n"
                    "h.setFrames(21)\n"));
    // 21 frames doubled give 42. The power set in __init__ sits in the instance's own dictionary,
    // beside the bound object.
    EXPECT_EQ(eval("(h.power, h.twice(), h.describe(), 'power' in h.__dict__)"),
              "(9, 42, 'sprite plain', True)");
    EXPECT_EQ(eval("repr(h)"), "'<Sprite plain>'");
    EXPECT_EQ(eval("hash(h)"), "21");
    EXPECT_EQ(spriteScope()->get_object_count(), before + 1);
    PyObject* hero = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "h");
    EXPECT_TRUE(setup_type_finalizer(Py_TYPE(hero)));
    // An instance of a script subclass counts as the bound class it derives from.
    EXPECT_TRUE(instance_of_type(hero, class_id<Sprite>()));
    ASSERT_TRUE(run("del h"));
    EXPECT_EQ(s_destroyed.calls, 1);
    EXPECT_EQ(spriteScope()->get_object_count(), before);
    // A cycle through the instance dictionary is collected and still runs the destroy callback.
    ASSERT_TRUE(run("import gc\nh = Hero()\nh.me = h\nh.m = h.getFrames\ndel h\ngc.collect()"));
    // One from the first hero and one from the cycle. In the cycle the hero refers to itself
    // directly and through a stored bound method, so reference counting alone could not free it.
    EXPECT_EQ(s_destroyed.calls, 2);
    // A type that does not come from the binding is refused with an exception.
    EXPECT_THROW(setup_type_finalizer(&PyLong_Type), Sapline_exception);
}

TEST_F(ObjectModel, SlotsReachTheirAdapters)
{
    ASSERT_TRUE(run("s = SaplineTest.Sprite()\ns.setFrames(5)"));
    EXPECT_EQ(eval("repr(s)"), "'<Sprite plain>'");
    EXPECT_EQ(eval("hash(s)"), "5");
    EXPECT_EQ(eval("(s == 5, s == 6, s < 9)"), "(True, False, True)");
    EXPECT_EQ(eval("s == 'text'"), "False"); // not implemented: identity comparison
    // The last op to reach the adapter was that of `s < 9`. The comparison with a text came later
    // but returned before recording its op.
    EXPECT_EQ(SpriteCompare::lastOp, POC_Less);
    // Classes without slot adapters keep the interpreter's behaviour.
    EXPECT_FALSE(run("s()"));
    EXPECT_NE(takeErrors().find("TypeError: 'Sprite' object is not callable"), std::string::npos);
    EXPECT_FALSE(run("s[0]"));
    EXPECT_NE(takeErrors().find("is not subscriptable"), std::string::npos);
    run("del s");
}

TEST_F(ObjectModel, CreationFunctionsRefuseWhatIsNotBound)
{
    // No class has been registered under this id, and the call throws instead of giving an object.
    EXPECT_THROW(create_holder(250, nullptr), Sapline_exception);
    EXPECT_THROW(unwrap(Py_None), Sapline_exception);
    EXPECT_THROW(get_class_impl(Py_None), Sapline_exception);
    EXPECT_FALSE(is_class(Py_None));
    EXPECT_FALSE(instance_of_type(Py_None, class_id<Sprite>()));
    // For an object that is not bound, instance_of_type() answers false without an error, whereas
    // for a bound object whose engine part is gone it also leaves an error pending.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_THROW(get_class_scope(&PyLong_Type), Sapline_exception);
}

namespace
{
struct Point
{
    float x;
    float y;
};

// Fills a Point that already has its place inside the Python object, so nothing is allocated. Null
// means failure, with the reason in the log; otherwise the address of the value is returned.
class PointInit : public constructor_adapter_interface
{
public:
    PointInit() : constructor_adapter_interface(2) {}
    void* construct(PyObject* instance, PyObject* args, const char* class_name) override
    {
        // Compares the tuple with the count of 2 given to the base class. It must come first,
        // since the lines below read items 0 and 1.
        if (!valid(args))
        {
            error_message("invalid construct '%s'\n", class_name);
            return nullptr;
        }
        auto* point = static_cast<Point*>(get_class_impl(instance));
        try
        {
            // Taken from the last argument to the first, so with two bad arguments the error is
            // about y.
            extract(tuple_getitem(args, 1), point->y);
            extract(tuple_getitem(args, 0), point->x);
        }
        catch (const Sapline_exception&)
        {
            error_message("invalid construct '%s'\n", class_name);
            return nullptr;
        }
        return point;
    }
};

void* newPoint(const class_type_scope_ptr& scope, PyObject* instance, PyObject* args, PyObject*)
{
    // Leaves the work to the constructor adapter stored in the scope, so set_construct() must have
    // run before a script creates a Point.
    return construct(scope, instance, args);
}

int s_pointsDestroyed = 0;
// Only counts: the value lies inside the Python object and goes with it, so deleting it here would
// be wrong.
void destroyPoint(const class_type_scope_ptr&, void*)
{
    ++s_pointsDestroyed;
}

// Lets a plain pair stand in for a Point, for instance (3.0, 4.0). Any other object is refused by
// returning false.
class PointConvert : public convert_adapter_interface
{
public:
    bool convert(PyObject* object, void* out) override
    {
        if (!tuple_check(object) || tuple_size(object) != 2)
        {
            return false;
        }
        auto* point = static_cast<Point*>(out);
        // Stops at the first item that is not a number. If the second one fails, x has already
        // been written, so out must not be used after false.
        return extract_float(tuple_getitem(object, 0), point->x) &&
               extract_float(tuple_getitem(object, 1), point->y);
    }
};

class PointX : public member_adapter_interface
{
public:
    PyObject* get(void* impl, const class_type_scope_ptr&) override
    {
        return ptr_float(static_cast<Point*>(impl)->x);
    }
    bool set(void* impl, PyObject* value, const class_type_scope_ptr&) override
    {
        return extract_float(value, static_cast<Point*>(impl)->x);
    }
};
} // namespace

TEST_F(ObjectModel, ValueClassesKeepTheirValueInTheObject)
{
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        class_registrar<Point> point("Point", nullptr, &newPoint, &destroyPoint, true, nullptr);
        // The constructor, the converter, the member and the cast are all attached before the
        // first script line uses the class.
        set_construct(get_class_type_scope(class_id<Point>()),
                      constructor_adapter_interface_ptr(new PointInit));
        set_convert(Tolvex::intrusive_ptr<convert_adapter_interface>(new PointConvert), class_id<Point>());
        add_member("x", Tolvex::intrusive_ptr<member_adapter_interface>(new PointX), class_id<Point>());
        register_type_cast(new extract_struct_type_ref<Point>);
    }
    ASSERT_TRUE(run("p = SaplineTest.Point(1.5, 2)"));
    EXPECT_EQ(eval("p.x"), "1.5");
    PyObject* p = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "p");
    // The value must start on a 16-byte boundary, although Point itself needs only the alignment
    // of a float.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(get_class_impl(p)) % 16, 0u);
    Point out = extract<Point>(p);
    EXPECT_EQ(out.x, 1.5f);
    EXPECT_EQ(out.y, 2.0f);
    // Any other object goes through the class's converter.
    PyObject* pair = Py_BuildValue("(ff)", 3.0, 4.0);
    // The pair is no Point object, so extract() falls back on PointConvert and y becomes 4.
    out = extract<Point>(pair);
    EXPECT_EQ(out.y, 4.0f);
    Py_DECREF(pair);
    // None is neither a Point nor a pair. The failure shows up in two steps: the cast's text is in
    // the log already, while the conversion's text waits as a pending error until check_error()
    // runs.
    EXPECT_THROW(extract<Point>(Py_None), Sapline_exception);
    const std::string refused = takeErrors();
    EXPECT_NE(refused.find("invalid extract"), std::string::npos) << refused;
    // The conversion's own failure stays pending for the caller.
    EXPECT_NE(PyErr_Occurred(), nullptr);
    check_error();
    EXPECT_NE(takeErrors().find("extract from None to "), std::string::npos);
    takeErrors();

    // Made from the engine side.
    PyObject* made = ptr(Point{7.0f, 8.0f});
    EXPECT_EQ(static_cast<Point*>(get_class_impl(made))->y, 8.0f);
    const int destroyedBefore = s_pointsDestroyed;
    Py_DECREF(made);
    // Dropping the only reference runs destroyPoint exactly once for a value made by the engine as
    // well.
    EXPECT_EQ(s_pointsDestroyed, destroyedBefore + 1);

    // A construction that fails gives no instance and no stray object count.
    const size_t count = get_class_type_scope(class_id<Point>())->get_object_count();
    // The text about the argument count goes to standard output and not to the script's error log,
    // so it has to be captured separately.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(run("SaplineTest.Point(1)"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "construct have 2 args, but you call 1 params");
    const std::string errors = takeErrors();
    EXPECT_NE(errors.find("invalid construct 'Point'"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("SystemError"), std::string::npos) << errors;
    EXPECT_EQ(get_class_type_scope(class_id<Point>())->get_object_count(), count);
    run("del p");
}

TEST_F(ObjectModel, VisitorSeesEveryScope)
{
    struct Names : visitor_class_type_scope
    {
        std::string text;
        void visit(const class_type_scope_ptr& scope) override
        {
            text += std::string(scope->get_name()) + ",";
        }
    } names;
    visit_class_type_scope(&names);
    // The three names must be neighbours in this order, which follows their registration one after
    // the other. A class registered between them would break this check.
    EXPECT_NE(names.text.find("Counter,Named,Sprite,"), std::string::npos) << names.text;
}

TEST_F(ObjectModel, ACompareOpOutsideTheSixIsLoggedAndComparesAsLess)
{
    ASSERT_TRUE(run("s = SaplineTest.Sprite()\ns.setFrames(5)"));
    PyObject* s = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "s");
    ASSERT_NE(s, nullptr);
    PyObject* nine = PyLong_FromLong(9);
    // Set to something other than the expected op, so that finding POC_Less below shows the
    // adapter was really called.
    SpriteCompare::lastOp = POC_Equal;
    // Only a native caller can pass such an op; the slot is called as the interpreter would call it.
    PyObject* result = Py_TYPE(s)->tp_richcompare(s, nine, 7);
    // Python's own ops run from 0 to 5, so 7 is none of them. It is compared as less, and 5 frames
    // against 9 gives True.
    EXPECT_EQ(result, Py_True) << "5 < 9";
    EXPECT_EQ(SpriteCompare::lastOp, POC_Less);
    // The complaint belongs in the log only: returning a result with an error still set breaks the
    // C API's rule.
    EXPECT_EQ(PyErr_Occurred(), nullptr) << "the answer comes with no error left pending";
    EXPECT_NE(takeErrors().find("RuntimeError: invalid compare op '7'\n"), std::string::npos);
    // The X form allows for null, since the expectations above do not stop the test when no result
    // came back.
    Py_XDECREF(result);
    Py_DECREF(nine);
    run("del s");
}

namespace
{
// A class whose every entry throws an engine exception of another type than the binding's own.
struct Fragile
{
    int value = 1;
};

void* newFragile(const class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    // Reaches the script as a RuntimeError with the same message.
    throw std::runtime_error("no room for a fragile");
}

class FragileRepr : public repr_adapter_interface
{
public:
    // Becomes Python's MemoryError, where the other standard exceptions used here turn into
    // RuntimeError or IndexError.
    PyObject* repr(PyObject*, void*, const class_type_scope_ptr&) override { throw std::bad_alloc(); }
};

class FragileHash : public hash_adapter_interface
{
public:
    long hash(PyObject*, void*, const class_type_scope_ptr&) override
    {
        throw std::runtime_error("no hash today");
    }
};

class FragileCompare : public compare_adapter_interface
{
public:
    bool compare(PyObject*, void*, const class_type_scope_ptr&, PyObject*, SaplineOperatorCompare,
                 bool&) override
    {
        // std::out_of_range is translated to IndexError, even though no index is involved.
        throw std::out_of_range("nothing to compare");
    }
};

class FragileMember : public member_adapter_interface
{
public:
    PyObject* get(void*, const class_type_scope_ptr&) override { throw std::out_of_range("field gone"); }
    // The setter throws an int, which has no message to pass on; the script gets a RuntimeError
    // with a fixed text.
    bool set(void*, PyObject*, const class_type_scope_ptr&) override { throw 7; }
};
} // namespace

TEST_F(ObjectModel, EngineExceptionsAtEverySlotBecomeScriptErrors)
{
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        class_registrar<Fragile>("Fragile", nullptr, &newFragile, &destroyNothing, false, nullptr);
        set_repr(Tolvex::intrusive_ptr<repr_adapter_interface>(new FragileRepr), class_id<Fragile>());
        set_hash(Tolvex::intrusive_ptr<hash_adapter_interface>(new FragileHash), class_id<Fragile>());
        set_compare(Tolvex::intrusive_ptr<compare_adapter_interface>(new FragileCompare),
                    class_id<Fragile>());
        add_member("field", Tolvex::intrusive_ptr<member_adapter_interface>(new FragileMember),
                   class_id<Fragile>());
    }
    Fragile fragile;
    bind("f", create_holder(class_id<Fragile>(), &fragile));
    // Taken with `f` already wrapped, so the refused construction in the first row must leave
    // exactly this number.
    const size_t count = get_class_type_scope(class_id<Fragile>())->get_object_count();

    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"SaplineTest.Fragile()", "RuntimeError: no room for a fragile"},
        {"repr(f)", "MemoryError"},
        {"hash(f)", "RuntimeError: no hash today"},
        {"f == 1", "IndexError: nothing to compare"},
        {"f.field", "IndexError: field gone"},
        {"f.field = 1", "RuntimeError: unidentifiable C++ exception"},
    };
    for (const Case& c : cases)
    {
        // The statement runs inside a Python try block. This shows that the error can be caught by
        // a script like any other, and keeps its type and message for the checks.
        const std::string code = std::string("try:\n    ") + c.code +
                                 "\nexcept Exception as e:\n    caught = type(e).__name__ + ': ' + str(e)\n";
        ASSERT_TRUE(run(code)) << c.code;
        const std::string caught = eval("caught");
        // eval() gives the string with its quotes, so the first and last characters are cut off.
        // rfind() with position 0 then tests for a prefix, which lets the row `MemoryError` match
        // whatever follows the type name.
        EXPECT_EQ(caught.substr(1, caught.size() - 2).rfind(c.expected, 0), 0u) << c.code << " " << caught;
        const std::string errors = takeErrors();
        // The text is in the log too, although the script caught the exception.
        EXPECT_NE(errors.find(c.expected), std::string::npos) << c.code << "\n" << errors;
        EXPECT_EQ(errors.find("SystemError"), std::string::npos) << errors;
        // Without this a later row that set nothing could pass on the previous row's text.
        ASSERT_TRUE(run("del caught"));
    }
    EXPECT_EQ(get_class_type_scope(class_id<Fragile>())->get_object_count(), count)
        << "the refused construction left no object";
    // The holder refers to the local `fragile`, so the name is removed before that object goes out
    // of scope.
    run("del f");
}
