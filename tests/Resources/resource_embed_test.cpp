/*
 * Checks how long the script object of a resource lives and what it can reach. The fixture binds
 * TestResource to the script side, sets a wrapper for its type name and makes resources through a
 * generator. The tests ask a resource for its object, put it into the main dictionary and evaluate
 * expressions on it, while hook counters tell how often an object was asked for and how often one
 * was attached.
 */
#include "Services/PrototypeGenerator.h"
#include "Resources/TestResources.h"
#include "Script/Sapline/SaplineRegistrar.h"
#include "ScriptTestKernel.h"

#include <gtest/gtest.h>

#include <Python.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The wrapper the script API gives the script service for a bound class: a script object that points at
// the resource without owning it.
class TestResourceWrapper final : public ScriptClassInterface
{
public:
    // The cast is unchecked: it holds because this wrapper is set only for type names whose
    // resources the fixture makes as TestResource.
    PyObject* wrap(Scriptable* scriptable) override
    {
        try
        {
            return Sapline::create_impl(Sapline::class_id<TestResource>(),
                                        static_cast<TestResource*>(scriptable));
        }
        catch (const Sapline::Sapline_exception&)
        {
            Sapline::check_error();
            return nullptr;
        }
    }
};

struct EmbedFixture : ::testing::Test
{
    // The class is bound before the wrapper is set, because wrap() asks for its class id.
    EmbedFixture()
    {
        Sapline::class_registrar<TestResource> registrar("TestResource", nullptr, nullptr, nullptr, false,
                                                         nullptr);
        registrar.def_method("countReference", &Reference::countReference);
        kernel.script()->setWrapper(kernel.str("TestResource"), new TestResourceWrapper());
        generator = new ResourcePrototypeGenerator<TestResource>(kernel.provider());
    }
    // This body runs before the members are destroyed, so the generator goes while the kernel that
    // gave it its provider still stands.
    ~EmbedFixture() override { generator->destroy(); }

    // The type text picks the wrapper that is looked up, not the C++ class: "UnboundType" gives a
    // TestResource too.
    TestResource* make(const char* type)
    {
        return static_cast<TestResource*>(generator->generate(kernel.str("Resource"), kernel.str(type)));
    }
    // The dictionary takes a reference of its own, so the name keeps the object alive after the
    // resource lets go of it.
    void expose(const char* name, PyObject* object) { PyDict_SetItemString(kernel.mainDict(), name, object); }

    ScriptTestKernel kernel;
    ResourcePrototypeGenerator<TestResource>* generator = nullptr;
};
} // namespace

TEST_F(EmbedFixture, OneScriptObjectUntilClearedThenANewOne)
{
    TestResource* resource = make("TestResource");
    PyObject* first = resource->getEmbed();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(resource->getEmbed(), first);
    EXPECT_EQ(resource->hooks.embeddeds, 1);
    EXPECT_EQ(resource->hooks.embeddings, 1);

    expose("held", first);
    resource->incrementReference();
    EXPECT_EQ(kernel.eval("held.countReference()"), "1");

    resource->clearEmbed();
    EXPECT_FALSE(resource->isEmbed());
    // The script still holds the old object, which no longer reaches the resource.
    EXPECT_EQ(kernel.eval("held.countReference()"), "<error>");
    EXPECT_NE(kernel.textAt(LM_ERROR).find("method_call: unbind object"), std::string::npos);

    // The name "held" still keeps the first object alive, so its address cannot be reused and
    // comparing the two pointers proves a new object.
    PyObject* second = resource->getEmbed();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(resource->hooks.embeddeds, 2);
    expose("fresh", second);
    EXPECT_EQ(kernel.eval("fresh.countReference()"), "1");

    // Destroying the resource empties its object too.
    resource->decrementReference();
    resource->destroy();
    EXPECT_EQ(kernel.eval("fresh.countReference()"), "<error>");
    EXPECT_TRUE(kernel.run("del held, fresh"));
}

TEST_F(EmbedFixture, NoScriptClassGivesNullAndIsAskedAgain)
{
    TestResource* resource = make("UnboundType");
    EXPECT_EQ(resource->getEmbed(), nullptr);
    EXPECT_NE(kernel.textAt(LM_ERROR).find("ScriptEngine::wrap not found type UnboundType"),
              std::string::npos);
    EXPECT_EQ(resource->getEmbed(), nullptr);
    // A null result is not remembered: both calls asked for an object, and none was attached.
    EXPECT_EQ(resource->hooks.embeddeds, 2);
    EXPECT_EQ(resource->hooks.embeddings, 0);
    // Once a class of that name exists, the next request makes the object.
    kernel.script()->setWrapper(kernel.str("UnboundType"), new TestResourceWrapper());
    EXPECT_NE(resource->getEmbed(), nullptr);
    resource->destroy();
}

TEST_F(EmbedFixture, SetEmbedKeepsTheGivenObject)
{
    TestResource* resource = make("TestResource");
    resource->setEmbed(nullptr);
    EXPECT_FALSE(resource->isEmbed());
    PyObject* made = Sapline::create_impl(Sapline::class_id<TestResource>(), resource);
    // Taken before the hand-over and compared after setEmbed and getEmbed: together they add no
    // reference.
    const Py_ssize_t references = Py_REFCNT(made);
    resource->setEmbed(made);
    EXPECT_EQ(resource->getEmbed(), made);
    EXPECT_EQ(Py_REFCNT(made), references);
    // The given object is attached as it is, without a request to make one.
    EXPECT_EQ(resource->hooks.embeddings, 1);
    EXPECT_EQ(resource->hooks.embeddeds, 0);
    resource->destroy();
}
