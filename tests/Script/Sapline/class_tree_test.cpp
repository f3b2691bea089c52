/*
 * Checks that a script call on an object with several C++ bases reaches the right part of that
 * object, and that creation, refusal and failed registration behave as bound. The suite registers
 * the tree once, base classes first, and puts static C++ objects into `__main__`. The tests then
 * drive these through script text and compare the answers with known field values or with
 * addresses from static_cast. The creation and destruction callbacks leave their traces in
 * file-level variables, which outlive a single test.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "AdapterTestTypes.h"

#include <cstdint>
#include <string>

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
// A tree with multiple inheritance and a two-step base chain, each base away from the object's start:
// Leaf lists Middle and Mixin; Middle lists Root; Unbound is an engine base no class lists.
struct Pad
{
    virtual ~Pad() = default;
    // Takes up room ahead of Root inside Middle, so that the Root part does not begin at Middle's
    // own address.
    double pad[3] = {1, 2, 3};
};

struct Root
{
    virtual ~Root() = default;
    int getRoot() const { return rootValue; }
    // Each class of the tree starts with a different number, so a method run on the wrong part of
    // an object would give a wrong value.
    int rootValue = 11;
};

struct Mixin
{
    virtual ~Mixin() = default;
    int getMixin() const { return mixinValue; }
    int mixinValue = 22;
};

struct Unbound
{
    int getUnbound() const { return unboundValue; }
    void setUnbound(int value) { unboundValue = value; }
    int unboundValue = 33;
};

struct Middle : Pad, Root
{
    int getMiddle() const { return middleValue; }
    int middleValue = 44;
};

struct Leaf : Unbound, Middle, Mixin
{
    int getLeaf() const { return leafValue; }
    int leafValue = 55;
};

// Adds nothing to Leaf. It is the type that newLeaf allocates for both classes.
struct LeafChild : Leaf
{
};

struct Unrelated
{
    int value = 0;
};

// The starting value 1 is neither null nor the address of s_userToken, so either pointer arriving
// from a scope shows as a change.
void* s_seenUser = reinterpret_cast<void*>(1);
int s_leavesMade = 0;
int s_leavesDestroyed = 0;
int s_userToken = 0;

void* newLeaf(const class_type_scope_ptr& scope, PyObject*, PyObject*, PyObject*)
{
    s_seenUser = scope->get_user();
    ++s_leavesMade;
    // The pointer loses its type on return, so destroyLeaf has to cast it back to LeafChild, the
    // type made here.
    return new LeafChild;
}

void destroyLeaf(const class_type_scope_ptr&, void* impl)
{
    ++s_leavesDestroyed;
    delete static_cast<LeafChild*>(impl);
}

// The address each function receives, as the script sees it.
uintptr_t rootAddress(Root* root)
{
    // The address goes back as a plain number, which script can print. A null pointer gives 0.
    return reinterpret_cast<uintptr_t>(root);
}
uintptr_t mixinAddress(Mixin* mixin)
{
    return reinterpret_cast<uintptr_t>(mixin);
}
uintptr_t middleAddress(Middle* middle)
{
    return reinterpret_cast<uintptr_t>(middle);
}

class ClassTree : public testing::Test
{
protected:
    static Leaf s_leaf;
    static Middle s_middle;

    static void SetUpTestSuite()
    {
        registerValueClasses();
        // Base classes are registered before the classes that list them, because a listed base
        // without a registration makes the registration fail, as the Orphan test shows.
        class_registrar<Root>("Root", nullptr, &refuse_new, &destroy_nothing, false, nullptr)
            .def_method("getRoot", &Root::getRoot);
        class_registrar<Mixin>("Mixin", nullptr, &refuse_new, &destroy_nothing, false, nullptr)
            .def_method("getMixin", &Mixin::getMixin);
        class_registrar<Middle>("Middle", nullptr, &refuse_new, &destroy_nothing, false, nullptr,
                                bases<Root>{})
            .def_method("getMiddle", &Middle::getMiddle);
        // The members of the unbound base are bound on Leaf.
        class_registrar<Leaf>("Leaf", &s_userToken, &newLeaf, &destroyLeaf, false, nullptr,
                              bases<Middle, Mixin>{})
            .def_method("getLeaf", &Leaf::getLeaf)
            .def_method("getUnbound", &Unbound::getUnbound)
            .def_property("unbound", &Unbound::getUnbound, &Unbound::setUnbound);
        // The user pointer is null here but &s_userToken for Leaf, so the shared newLeaf callback
        // can show which class's scope it was given.
        class_registrar<LeafChild>("LeafChild", nullptr, &newLeaf, &destroyLeaf, false, nullptr,
                                   bases<Leaf>{});
        class_registrar<Unrelated>("Unrelated", nullptr, &refuse_new, &destroy_nothing, false, nullptr);
        register_type_cast(new extract_class_type_ptr<Root>);
        register_type_cast(new extract_class_type_ptr<Mixin>);
        register_type_cast(new extract_class_type_ptr<Middle>);
        register_type_cast(new extract_class_type_ptr<Leaf>);
        def_function("rootAddress", &rootAddress, nullptr);
        def_function("mixinAddress", &mixinAddress, nullptr);
        def_function("middleAddress", &middleAddress, nullptr);
        // The star import copies the names present at this moment, so it must follow the
        // registrations above.
        run("from SaplineTest import *\n");
        bind("leaf", class_id<Leaf>(), &s_leaf);
        bind("middle", class_id<Middle>(), &s_middle);
        // Static because the script name keeps pointing at this object after the function has
        // returned.
        static Unrelated unrelated;
        bind("unrelated", class_id<Unrelated>(), &unrelated);
    }

    static void bind(const char* name, uint32_t id, void* impl)
    {
        PyObject* object = create_holder(id, impl);
        PyDict_SetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name, object);
        // The dictionary holds its own reference, so the one from create_holder is given up here.
        Py_DECREF(object);
    }

    // Drops error text left by an earlier test, so that each test reads only its own.
    void SetUp() override { takeErrors(); }
};

Leaf ClassTree::s_leaf;
Middle ClassTree::s_middle;

// Gives the same decimal text as the repr of a Python integer, so it compares directly with what
// eval returns.
std::string address(const void* pointer)
{
    return std::to_string(reinterpret_cast<uintptr_t>(pointer));
}
} // namespace

TEST_F(ClassTree, BasesCastLikeTheEngineOwnStaticCast)
{
    // The bases really sit away from the object's start, so a wrong cast would show.
    ASSERT_NE(static_cast<const void*>(static_cast<Root*>(&s_leaf)), static_cast<const void*>(&s_leaf));
    ASSERT_NE(static_cast<const void*>(static_cast<Mixin*>(&s_leaf)), static_cast<const void*>(&s_leaf));
    EXPECT_EQ(eval("rootAddress(leaf)"), address(static_cast<Root*>(&s_leaf)));
    EXPECT_EQ(eval("middleAddress(leaf)"), address(static_cast<Middle*>(&s_leaf)));
    EXPECT_EQ(eval("mixinAddress(leaf)"), address(static_cast<Mixin*>(&s_leaf)));
    EXPECT_EQ(eval("rootAddress(middle)"), address(static_cast<Root*>(&s_middle)));
    // None arrives as a null pointer, not as a failed extraction.
    EXPECT_EQ(eval("rootAddress(None)"), "0");
    // Base methods run on the derived object's own parts.
    EXPECT_EQ(eval("(leaf.getRoot(), leaf.getMiddle(), leaf.getMixin(), leaf.getLeaf())"),
              "(11, 44, 22, 55)");
    // Called through the class, with the object as an explicit argument, the method still has to
    // find the Root part of a Leaf.
    EXPECT_EQ(eval("Root.getRoot(leaf)"), "11");
}

TEST_F(ClassTree, MembersOfAnUnboundBaseWorkOnTheClassItsHeirsAndScriptSubclasses)
{
    EXPECT_EQ(eval("leaf.getUnbound()"), "33");
    // ScriptLeaf is a class written in script on top of a bound one. Its property setter stores 5
    // in the C++ object, so twice() gives 10, while the separate child object keeps 33.
    ASSERT_TRUE(run("class ScriptLeaf(LeafChild):\n"
                    "    def twice(self):\n"
                    "        return 2 * self.getUnbound()\n"
                    "child = LeafChild()\n"
                    "scripted = ScriptLeaf()\n"
                    "scripted.unbound = 5\n"));
    EXPECT_EQ(eval("(child.getUnbound(), child.getRoot(), child.getMixin())"), "(33, 11, 22)");
    EXPECT_EQ(eval("(scripted.twice(), scripted.unbound, scripted.getRoot(), scripted.getLeaf())"),
              "(10, 5, 11, 55)");
    PyObject* scripted = mainObject("scripted");
    // The stored pointer is the one newLeaf returned, so it is cast to LeafChild before the base
    // addresses are worked out from it.
    auto* made = static_cast<LeafChild*>(get_class_impl(scripted));
    EXPECT_EQ(eval("rootAddress(scripted)"), address(static_cast<Root*>(made)));
    EXPECT_EQ(eval("mixinAddress(scripted)"), address(static_cast<Mixin*>(made)));
    // Compared as a difference, since other tests destroy leaves too. Deleting the two names drops
    // the last references, and each object must reach destroyLeaf once.
    const int destroyed = s_leavesDestroyed;
    ASSERT_TRUE(run("del child, scripted"));
    EXPECT_EQ(s_leavesDestroyed, destroyed + 2);
}

TEST_F(ClassTree, UnrelatedObjectGivesTheExtractChainAndTheCallFailure)
{
    EXPECT_FALSE(run("rootAddress(unrelated)"));
    // Reading the errors also empties the log, so the text is kept for all three searches.
    const std::string log = takeErrors();
    const size_t invalid = log.find("invalid extract " + std::string(type_name<Root>()) + " from ");
    // The first message has the type name between "extract" and "from", so this search finds a
    // separate message. The positions then show that extraction is reported before the failed
    // call.
    const size_t from = log.find("extract from ");
    const size_t failed = log.find("RuntimeError: invalid function call 'rootAddress'\n");
    ASSERT_NE(invalid, std::string::npos) << log;
    ASSERT_NE(from, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(invalid, from);
    EXPECT_LT(from, failed);
    // A middle is no mixin.
    EXPECT_FALSE(run("mixinAddress(middle)"));
    EXPECT_NE(takeErrors().find("invalid function call 'mixinAddress'"), std::string::npos);
}

TEST_F(ClassTree, IsinstanceAndBasesFollowTheListedBases)
{
    // The base tuple is in the order of the bases' class ids.
    EXPECT_EQ(eval("sorted(b.__name__ for b in Leaf.__bases__)"), "['Middle', 'Mixin']");
    // Pad is a C++ base of Middle too, but it is not listed at registration, so script does not
    // see it.
    EXPECT_EQ(eval("[b.__name__ for b in Middle.__bases__]"), "['Root']");
    // A class that lists no bases gets the layer's common base type instead.
    EXPECT_EQ(eval("[b.__name__ for b in Root.__bases__]"), "['Sapline_base_type']");
    EXPECT_EQ(eval("(isinstance(leaf, Root), isinstance(leaf, Mixin), isinstance(middle, Mixin))"),
              "(True, True, False)");
    // Holds through the whole chain: LeafChild, Leaf, Middle, Root.
    EXPECT_EQ(eval("issubclass(LeafChild, Root)"), "True");
}

TEST_F(ClassTree, UserPointerReachesTheNewCallbackAndRefusalsMakeNoObject)
{
    // Reset because an earlier test may already have created a leaf.
    s_seenUser = reinterpret_cast<void*>(1);
    ASSERT_TRUE(run("made = Leaf()"));
    EXPECT_EQ(s_seenUser, &s_userToken);
    // LeafChild was registered with a null user pointer, so the token seen for Leaf must now be
    // replaced by null.
    ASSERT_TRUE(run("made = LeafChild()\ndel made\n"));
    EXPECT_EQ(s_seenUser, nullptr);

    // Middle was registered with refuse_new. Creating one must raise RuntimeError, leave the
    // object count as it was and leave no error pending.
    const size_t before = get_class_type_scope(class_id<Middle>())->get_object_count();
    ASSERT_TRUE(run("try:\n    Middle()\nexcept RuntimeError:\n    refused = True\n"));
    EXPECT_EQ(eval("refused"), "True");
    EXPECT_EQ(get_class_type_scope(class_id<Middle>())->get_object_count(), before);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST_F(ClassTree, FailedRegistrationIsLoggedAndAnswersFalse)
{
    // The base is a local type that is never registered, so listing it makes the registration of
    // Orphan fail.
    struct NeverRegistered
    {
    };
    struct Orphan : NeverRegistered
    {
    };
    Ostrel::Tests::CaptureLogger& log = kernel().logger();
    // The logger belongs to the shared kernel, so lines from earlier tests are removed before
    // counting.
    log.clear();
    const bool registered =
        register_class(kernel().provider(), "Orphan",
                       []
                       {
                           class_registrar<Orphan>("Orphan", nullptr, &refuse_new, &destroy_nothing, false,
                                                   nullptr, bases<NeverRegistered>{});
                       });
    EXPECT_FALSE(registered);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 0);
    EXPECT_EQ(lines[0].text, "Sapline: registration of class 'Orphan' failed\n");
    // The failed class must not remain in the module under its name.
    EXPECT_EQ(eval("hasattr(SaplineTest, 'Orphan')"), "False");

    // An empty callback raises nothing, so it counts as success and the log stays at the single
    // line from Orphan.
    EXPECT_TRUE(register_class(kernel().provider(), "Fine", [] {}));
    EXPECT_EQ(log.lines().size(), 1u);
}
