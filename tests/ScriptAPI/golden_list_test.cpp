// The golden list against the module as the start-up registers it (constants, math classes, the node API,
// the entity classes): every bound class has its row, its bases, its construction and exactly its own
// methods, and each method's kind and arity are read from the count text of a call with one argument too
// many on a real object of the class.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Core/FactoryPool.h"
#include "Nodes/EntityTestKernel.h"
#include "Nodes/Join.h"
#include "Nodes/MousePickerTrapInterface.h"
#include "Nodes/RecordingAnimatable.h"
#include "Resources/ResourceImageDefault.h"
#include "ScriptAPI/ScriptHelperApi.h"
#include "ScriptAPI/ScriptSoundApi.h"
#include "ScriptApiGoldenList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// A trap only for its script object (no bound function answers one).
class IdleTrap final : public MousePickerTrapInterface
{
public:
    // The trap keeps no state: the overrides that return bool answer false and those that return a
    // pointer answer nullptr.
    bool pick(const gx::vec2f&, Arrow*) override { return false; }
    bool onMouseEnter(const gx::vec2f&) override { return false; }
    void onMouseLeave() override {}
    PyObject* getPickerEmbed() override { return nullptr; }
    Eventable* getPickerEventable() override { return nullptr; }
    bool isPickerActive() const override { return false; }
    bool handleKeyEvent(const gx::vec2f&, unsigned int, unsigned int, bool) override { return false; }
    bool handleMouseButtonEvent(unsigned int, const gx::vec2f&, unsigned int, bool) override { return false; }
    bool handleMouseButtonEventBegin(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return false;
    }
    bool handleMouseButtonEventEnd(unsigned int, const gx::vec2f&, unsigned int, bool) override
    {
        return false;
    }
    bool handleMouseMove(unsigned int, const gx::vec2f&, float, float, int) override { return false; }
};

// Writes the names the way Python prints a list of strings, so the result can be compared with
// kernel.eval: {"Node", "Scene"} gives ['Node', 'Scene'] and no names give []. Names are not
// escaped, so they must hold no quote or backslash.
std::string quotedList(const std::vector<std::string>& names)
{
    std::string text = "[";
    for (const std::string& name : names)
    {
        // With just the bracket the size is 1, so the first name gets its opening quote without a
        // comma.
        text += (text.size() > 1 ? ", '" : "'") + name + "'";
    }
    return text + "]";
}

// Keeps a script dictionary, samples, from class name to an object on which that class's methods
// can be called. SetUp fills it from nodes, from C++ objects wrapped for the script and from
// objects the script makes; countText calls on them, and TearDown empties it before the C++
// objects go. A fatal failure in SetUp skips the test body but not TearDown, so the pointers there
// may still be null.
class GoldenList : public testing::Test
{
protected:
    void SetUp() override
    {
        // The module functions of the APIs registered beside the node API.
        ASSERT_TRUE(registerHelperApi(kernel.provider())) << kernel.errors();
        ASSERT_TRUE(registerSoundApi(kernel.provider())) << kernel.errors();
        // Must run before the first sample() call, which looks the dictionary up; sys is needed
        // further down for the loggers and the module finder.
        ASSERT_TRUE(kernel.run("import sys\nsamples = {}\n"));
        // Objects of the classes with methods of their own; a class is probed on any object of it or of a
        // class derived from it.
        Node* node = kernel.make("Node", "node");
        // Serves as the second end of the Join below.
        Node* right = kernel.make("Node", "right");
        ASSERT_NE(node, nullptr);
        ASSERT_NE(right, nullptr);
        for (const char* name : {"Identity", "Transformation3D", "Resource", "Renderable", "Colorable",
                                 "GlobalHandleAdapter", "Affectorable", "Node"})
        {
            // One node stands for its own class and for the seven base classes named here.
            sample(name, node->getEmbed());
        }
        Node* camera = kernel.make("Camera2D", "camera");
        ASSERT_NE(camera, nullptr);
        sample("RenderCameraInterface", camera->getEmbed());
        sample("Camera2D", camera->getEmbed());
        for (const char* type : {"TextField", "Layer2D", "Sprite", "HotSpotImage", "HotSpotShape",
                                 "Animation", "Window", "SoundEmitter", "ParticleEmitter", "Movie",
                                 "Video"})
        {
            // The type's name doubles as the name of the node.
            Node* made = kernel.make(type, type);
            ASSERT_NE(made, nullptr) << type;
            sample(type, made->getEmbed());
        }
        // These three reuse objects stored by the loop above, so they must come after it.
        sample("Layer", PyDict_GetItemString(samples_(), "Layer2D"));
        sample("Shape", PyDict_GetItemString(samples_(), "Sprite"));
        sample("HotSpot", PyDict_GetItemString(samples_(), "HotSpotImage"));

        // Made with new and kept in a member: the test deletes it in TearDown, after the script
        // has let go of its wrapper.
        m_join = new Join(node, right, gx::vec2f(1.f, 2.f));
        owned("Join", Sapline::ptr_nothrow<Join*>(m_join));
        m_affector = kernel.affector();
        owned("Affector", Sapline::ptr_nothrow<Affector*>(static_cast<Affector*>(m_affector)));
        // The template argument makes the wrapper one of Animatable and not of the recording
        // class. The object is a member of the fixture, so it is not freed by hand.
        owned("Animatable", Sapline::ptr_nothrow<Animatable*>(&m_animatable));
        m_image = static_cast<ResourceImageDefault*>(m_images.createObject());
        // The image comes from the pool m_images and goes back through destroy(). The same wrapper
        // then also serves ResourceReference.
        owned("Reference", Sapline::create_holder(Sapline::class_id<ResourceImageDefault>(), m_image));
        sample("ResourceReference", PyDict_GetItemString(samples_(), "Reference"));
        // The pointer is cast to the same type whose class id is given, so that id and address
        // agree.
        owned("MousePickerTrap", Sapline::create_holder(Sapline::class_id<MousePickerTrapInterface>(),
                                                        static_cast<MousePickerTrapInterface*>(&m_trap)));
        // These objects are reached through the interpreter: the loggers stand in for its output
        // streams, and the finder is picked out of sys.meta_path by its type's name. The entity
        // classes are made by calling them without arguments.
        ASSERT_TRUE(kernel.run("samples['ScriptLogger'] = sys.stdout\n"
                               "samples['ErrorScriptLogger'] = sys.stderr\n"
                               "samples['ScriptModuleFinder'] = [f for f in sys.meta_path\n"
                               "    if type(f).__name__ == 'ScriptModuleFinder'][0]\n"
                               "for name in ('Entity', 'Arrow', 'Scene'):\n"
                               "    samples[name] = getattr(Ostrel, name)()\n"))
            << kernel.errors();
        for (const GoldenClass& row : goldenClasses())
        {
            // Fills the gaps: a class that can be constructed, has methods and has no sample yet
            // is made from its row's argument text, so "1, 2" for a class X would run Ostrel.X(1,
            // 2). Rows without methods need no object, since nothing is called on them.
            if (row.construct != nullptr && !row.methods.empty() &&
                PyDict_GetItemString(samples_(), row.name) == nullptr)
            {
                ASSERT_TRUE(kernel.run(std::string("samples['") + row.name + "'] = Ostrel." + row.name + "(" +
                                       row.construct + ")"))
                    << row.name << kernel.errors();
            }
        }
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }

    void TearDown() override
    {
        unregisterSoundApi();
        // The script's references go first, while the join, affector, image, trap and animatable
        // they wrap still exist.
        ASSERT_TRUE(kernel.run("samples.clear()\n"));
        delete m_join;
        // Null when SetUp stopped before making it; the image below is guarded for the same
        // reason, and delete accepts null by itself.
        if (m_affector != nullptr)
        {
            m_affector->destroy();
        }
        if (m_image != nullptr)
        {
            m_image->destroy();
        }
    }

    // A borrowed reference, which callers must not release; null until SetUp has created the
    // dictionary.
    PyObject* samples_() const { return PyDict_GetItemString(kernel.mainDict(), "samples"); }
    void sample(const char* name, PyObject* object) const
    {
        // A fatal failure here leaves only this function, so the caller carries on with its next
        // sample.
        ASSERT_NE(object, nullptr) << name;
        // The dictionary takes a reference of its own, so the caller's reference stays as it was.
        PyDict_SetItemString(samples_(), name, object);
    }
    // Takes over a new reference.
    void owned(const char* name, PyObject* object) const
    {
        sample(name, object);
        // The dictionary now holds the object, so the reference passed in is given up. The X form
        // accepts the null that sample() has already reported.
        Py_XDECREF(object);
    }

    // The names of every bound class of the module.
    static std::vector<std::string> registeredClasses() { return registeredClassNames(); }

    // The text a call of the method with one argument too many raises (the error's text), or "<none>".
    std::string countText(const GoldenClass& row, const GoldenMethod& method)
    {
        // The method is taken from the class's own __dict__ and handed its object explicitly, so a
        // sample of a derived class cannot answer with an override. With arity 2 the call passes
        // the sample and three None values; a native gets one None, as its arity is not checked.
        const std::string call = std::string("Ostrel.") + row.name + ".__dict__['" + method.name +
                                 "'](samples['" + row.name + "'], *([None] * " +
                                 std::to_string(method.kind == GoldenKind::native ? 1 : method.arity + 1) +
                                 "))";
        // The caller reads the log after this call to see whether the method was reported as
        // deprecated, so older messages must be gone.
        kernel.logger().clear();
        EXPECT_TRUE(
            kernel.run("try:\n    " + call +
                       "\n    said = '<none>'\nexcept RuntimeError as error:\n    said = str(error)\n"))
            << call << kernel.errors();
        // eval gives the printed form of the string, quotes and escapes included, which is the
        // form expectedText builds.
        return kernel.eval("said");
    }

    // The text is what Python prints for the message: double quotes around it, because it holds
    // single ones, and the final line break as a backslash and n. For arity 1 a method reads "2 !=
    // 1", but a proxy or function reads "3 != 2", since those two kinds also count the object they
    // are called on.
    static std::string expectedText(const GoldenMethod& method)
    {
        const std::string a = std::to_string(method.arity);
        const std::string more = std::to_string(method.arity + 1);
        const std::string more2 = std::to_string(method.arity + 2);
        const std::string name = method.name;
        switch (method.kind)
        {
        case GoldenKind::method:
        // A deprecated method refuses a wrong count in the same words; what sets it apart is the
        // log message, which the test checks separately.
        case GoldenKind::deprecated:
            return "\"invalid method call args is not equal " + more + " != " + a + " in '" + name + "'\\n\"";
        case GoldenKind::proxy:
            return "\"invalid proxy method call args is not equal " + more2 + " != " + more + " in '" + name +
                   "'\\n\"";
        case GoldenKind::function:
            return "\"invalid proxy function call args is not equal " + more2 + " != " + more + " in '" +
                   name + "'\\n\"";
        case GoldenKind::native:
            // A native has no count text. The test moves on before comparing one, so the empty
            // result is not used.
            break;
        }
        return "";
    }

    EntityTestKernel kernel;
    Join* m_join = nullptr;
    Affector* m_affector = nullptr;
    RecordingAnimatable m_animatable;
    IdleTrap m_trap;
    FactoryDefault<ResourceImageDefault> m_images;
    ResourceImageDefault* m_image = nullptr;
};
} // namespace

TEST_F(GoldenList, EveryRegisteredClassHasItsRow)
{
    std::set<std::string> rows;
    for (const GoldenClass& row : goldenClasses())
    {
        // insert reports false for a name already present, which catches a class listed twice.
        EXPECT_TRUE(rows.insert(row.name).second) << "two rows of " << row.name;
    }
    // Checked in one direction: a row whose class is not registered is no failure here, and the
    // tests below pass over it.
    for (const std::string& name : registeredClasses())
    {
        EXPECT_TRUE(rows.count(name) != 0)
            << "the class '" << name << "' is registered but has no row in the golden list";
    }
}

TEST_F(GoldenList, EachClassHasItsBasesAndConstruction)
{
    const std::vector<std::string> registered = registeredClasses();
    // Registration order: a base comes before every class that names it.
    std::map<std::string, size_t> order;
    for (const GoldenClass& row : goldenClasses())
    {
        // The size is read before the insertion, so the first row gets 0, the second 1 and so on.
        order.emplace(row.name, order.size());
    }
    for (const GoldenClass& row : goldenClasses())
    {
        if (std::find(registered.begin(), registered.end(), row.name) == registered.end())
        {
            continue;
        }
        SCOPED_TRACE(row.name);
        const std::string cls = std::string("Ostrel.") + row.name;
        std::vector<std::string> bases(row.bases.begin(), row.bases.end());
        for (const std::string& base : bases)
        {
            // A base must stand in an earlier row than the class that names it.
            EXPECT_LT(order[base], order[row.name]) << base;
        }
        // Here the order of the bases counts too. A row without bases expects the binding layer's
        // common base type.
        EXPECT_EQ(kernel.eval("[b.__name__ for b in " + cls + ".__bases__]"),
                  bases.empty() ? "['Sapline_base_type']" : quotedList(bases));

        const uint32_t id =
            static_cast<uint32_t>(std::stoul(kernel.eval(cls + ".__Sapline_class_type_scope")));
        const Sapline::class_type_scope_ptr& scope = Sapline::get_class_type_scope(id);
        // Stops the test before the scope is used through an empty pointer.
        ASSERT_TRUE(scope);
        const size_t objects = scope->get_object_count();
        if (row.construct == nullptr)
        {
            // A class without construction must refuse the call with a RuntimeError, and its
            // object count must not move.
            ASSERT_TRUE(kernel.run("try:\n    " + cls +
                                   "()\n    made = True\nexcept RuntimeError:\n    made = False\n"));
            EXPECT_EQ(kernel.eval("made"), "False");
            EXPECT_EQ(scope->get_object_count(), objects);
        }
        else
        {
            // The object lives just for this expression. An empty construct text calls the class
            // without arguments, and the expected name carries the quotes that Python prints
            // around a string.
            EXPECT_EQ(kernel.eval("type(" + cls + "(" + row.construct + ")).__name__"),
                      std::string("'") + row.name + "'")
                << kernel.errors();
        }
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
}

TEST_F(GoldenList, EachClassHasExactlyItsMethodsOfTheirKindAndArity)
{
    const std::vector<std::string> registered = registeredClasses();
    for (const GoldenClass& row : goldenClasses())
    {
        if (std::find(registered.begin(), registered.end(), row.name) == registered.end())
        {
            continue;
        }
        SCOPED_TRACE(row.name);
        std::vector<std::string> names;
        for (const GoldenMethod& method : row.methods)
        {
            names.emplace_back(method.name);
        }
        std::sort(names.begin(), names.end());
        // Filtering by the type of the attribute leaves out constants and Python's own entries,
        // and vars() leaves out inherited methods. Both sides are sorted, so the row may list its
        // methods in whatever order it likes.
        EXPECT_EQ(kernel.eval(std::string("sorted(k for k, v in vars(Ostrel.") + row.name +
                              ").items() if type(v).__name__ == 'Sapline_method_generator_type')"),
                  quotedList(names));
        // Comes after the comparison of names, so a row that lists no methods still proves that
        // the class has none.
        if (row.methods.empty())
        {
            continue;
        }
        // Without a sample each call below would fail on the missing key instead of on the
        // argument count.
        ASSERT_EQ(kernel.eval(std::string("'") + row.name + "' in samples"), "True") << "no object to call";
        for (const GoldenMethod& method : row.methods)
        {
            SCOPED_TRACE(method.name);
            const std::string said = countText(row, method);
            if (method.kind == GoldenKind::native)
            {
                // The native takes the tuple as it is: no count is checked.
                EXPECT_EQ(said.find("args is not equal"), std::string::npos) << said;
                continue;
            }
            EXPECT_EQ(said, expectedText(method));
            // Has to be read before the next countText call, which clears the log. The spelling is
            // that of the logged message and must stay as it is.
            const bool reported =
                kernel.errors().find(std::string("method ") + row.name + "::" + method.name +
                                     " depricated '") != std::string::npos;
            // Works both ways: a deprecated method must be reported, and a method of another
            // counted kind must not be.
            EXPECT_EQ(reported, method.kind == GoldenKind::deprecated) << kernel.errors();
        }
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
}

// The rows' base tuples hold the bases the classes' base lists name, whatever the tuple's order.
TEST(GoldenListBases, TheTuplesHoldTheListedBases)
{
    const struct
    {
        const char* name;
        std::vector<std::string> listed;
    } lists[] = {
        {"ResourceReference", {"Resource", "Identity", "Reference"}},
        {"Node",
         {"Scriptable", "Identity", "Transformation3D", "Colorable", "Resource", "Renderable",
          "GlobalHandleAdapter", "Affectorable"}},
        {"Camera2D", {"Node", "RenderCameraInterface"}},
        {"Animation", {"Sprite", "Animatable"}},
    };
    for (const auto& list : lists)
    {
        // Both names become a string comparison, so characters are compared and not addresses.
        const auto row =
            std::find_if(goldenClasses().begin(), goldenClasses().end(),
                         [&list](const GoldenClass& c) { return std::string(c.name) == list.name; });
        // Ends the test before the end iterator would be dereferenced.
        ASSERT_NE(row, goldenClasses().end()) << list.name;
        std::vector<std::string> tuple(row->bases.begin(), row->bases.end());
        std::vector<std::string> listed = list.listed;
        // Copies are sorted, so the comparison ignores order but still notices a missing, extra or
        // repeated base.
        std::sort(tuple.begin(), tuple.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(tuple, listed) << list.name;
    }
}

// The one call whose count text the issue names.
TEST_F(GoldenList, SetScaleWithoutArgumentsTellsTheHolderCount)
{
    // setScale has one argument of its own and counts its object as well: called with nothing it
    // has 1 where 2 are wanted.
    ASSERT_TRUE(kernel.run("try:\n    samples['Node'].setScale()\nexcept RuntimeError as error:\n"
                           "    said = str(error)\n"));
    EXPECT_EQ(kernel.eval("said"), "\"invalid proxy method call args is not equal 1 != 2 in 'setScale'\\n\"");
}
} // namespace Ostrel::Tests

namespace Ostrel::Tests
{
// Each module function of the golden list counts its arguments against its row: one argument too many
// raises the count text of a holder function or of a plain function, as the row says, and the function
// carries its record kind's documentation text; a function of no argument is refused by the interpreter
// before it runs.
TEST_F(GoldenList, EachModuleFunctionHasItsKindAndArity)
{
    std::set<std::string> rows;
    for (const GoldenFunction& row : goldenFunctions())
    {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(rows.insert(row.name).second) << "two rows";
        // Looked up first, so that a missing function is told apart from one that refuses its
        // arguments.
        ASSERT_EQ(kernel.eval(std::string("hasattr(Ostrel, '") + row.name + "')"), "True");
        const std::string call = std::string("Ostrel.") + row.name + "(*([None] * " +
                                 std::to_string(row.arity + 1) + "))";
        // TypeError is caught beside RuntimeError because a function of arity 0 is refused by the
        // interpreter itself, before the binding layer can count.
        ASSERT_TRUE(kernel.run("try:\n    " + call +
                               "\n    said = '<none>'\nexcept RuntimeError as error:\n    said = str(error)\n"
                               "except TypeError:\n    said = 'TypeError'\n"))
            << kernel.errors();
        const std::string a = std::to_string(row.arity);
        const std::string more = std::to_string(row.arity + 1);
        // For a function f of arity 1, a plain one says "invalid function call 'f' args is not
        // equal 2 != 1" and a holder one "invalid method call args is not equal 2 != 1 in 'f'".
        // Neither adds an object to its count, unlike the proxy methods of the classes.
        const std::string counted = row.plain ? "\"invalid function call '" + std::string(row.name) +
                                                    "' args is not equal " + more + " != " + a + "\\n\""
                                              : "\"invalid method call args is not equal " + more +
                                                    " != " + a + " in '" + row.name + "'\\n\"";
        EXPECT_EQ(kernel.eval("said"), row.arity == 0 ? std::string("'TypeError'") : counted);
        // The record kind: the binding layer's documentation text of each.
        EXPECT_EQ(kernel.eval(std::string("Ostrel.") + row.name + ".__doc__"),
                  row.plain ? "'Embedding function cpp'" : "'Embedding functor cpp'");
        // Checked for each row, so an error left pending is blamed on the function that caused it.
        EXPECT_EQ(PyErr_Occurred(), nullptr);
    }
}
} // namespace Ostrel::Tests
