/*
 * Tests the life cycle of reference-counted resources: how they are generated, compiled on the
 * first reference, released on the last, recompiled, named, numbered and visited. A fixture joins
 * a test kernel, a notification service and a recording observer, and each test creates its
 * resources through one generator per type. The tests drive the public calls, then compare the
 * hook counters kept on the resource with the list kept by the observer, so work done and
 * notifications sent are checked separately.
 */
#include "Kernel/Core/Notification.h"
#include "Movie/ResourceMovie.h"
#include "Services/PrototypeGenerator.h"
#include "Resources/ResourceWindow.h"
#include "Resources/TestResources.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// A resource whose construction runs out of memory: its pool gives nothing.
class UnmakeableResource final : public CountingResource
{
public:
    // Throwing from the constructor means no object ever exists, so the generator has nothing to
    // hand back or count.
    UnmakeableResource() { throw std::bad_alloc(); }
};

// Keeps every notified pointer in order, so a test can check both which resource was reported and
// how often.
struct ReleaseObserver final : Observer1<ResourceReference*>
{
    void notify(ResourceReference* resource) override { released.push_back(resource); }
    std::vector<ResourceReference*> released;
};

// Owns the service, the generators and the resources made through it; tests only borrow the
// pointers.
struct ResourceFixture : ::testing::Test
{
    ResourceFixture()
    {
        createNotificationService(&notification);
        kernel.provider()->registerService("NotificationService", notification);
        observer = new ReleaseObserver();
        notification->addObserver(NOTIFY_RESOURCE_RELEASE, observer);
    }
    // The order matters: resources go while the service and their generators still exist, and the
    // service leaves the provider before it is destroyed, so the provider never holds a dangling
    // pointer. Generators go last.
    ~ResourceFixture() override
    {
        for (ResourceReference* resource : made)
        {
            resource->destroy();
        }
        notification->removeObserver(NOTIFY_RESOURCE_RELEASE, observer);
        kernel.provider()->unregisterService("NotificationService");
        destroyNotificationService(notification);
        for (PrototypeGeneratorInterface* generator : generators)
        {
            generator->destroy();
        }
    }
    // Takes the generator pointer by reference so that the first call for a type can fill it in
    // and later calls reuse it, which lets count() add up per type. The result is recorded even
    // when it is null, so a test that expects a failure must remove that entry itself.
    template <class T> T* make(ResourcePrototypeGenerator<T>*& generator, const char* type)
    {
        if (generator == nullptr)
        {
            generator = new ResourcePrototypeGenerator<T>(kernel.provider());
            generators.push_back(generator);
        }
        // The cast is unchecked and relies on the generator having been built for T; a null result
        // stays null.
        auto* resource = static_cast<T*>(generator->generate(kernel.str("Resource"), kernel.str(type)));
        made.push_back(resource);
        return resource;
    }
    TestResource* make() { return make(tests, "TestResource"); }

    // Declared first, so it is built before the constructor body needs its provider and destroyed
    // after the other members.
    TestKernel kernel;
    NotificationServiceInterface* notification = nullptr;
    ReleaseObserver* observer = nullptr;
    // Null means not created yet, which is what make() tests before building a generator.
    ResourcePrototypeGenerator<TestResource>* tests = nullptr;
    ResourcePrototypeGenerator<OtherTestResource>* others = nullptr;
    ResourcePrototypeGenerator<ResourceWindow>* windows = nullptr;
    // Must hold no null when the fixture is torn down, because destroy() is called on every entry.
    std::vector<ResourceReference*> made;
    std::vector<PrototypeGeneratorInterface*> generators;
};
} // namespace

TEST_F(ResourceFixture, GeneratorSetsTypeAndProviderAndCounts)
{
    TestResource* resource = make();
    EXPECT_STREQ(resource->getType().c_str(), "TestResource");
    EXPECT_EQ(resource->getServiceProvider(), kernel.provider());
    EXPECT_EQ(tests->count(), 1u);
    // A fresh resource: no reference, not compiled, no category, group, name or tag.
    EXPECT_EQ(resource->countReference(), 0);
    EXPECT_FALSE(resource->isCompile());
    EXPECT_TRUE(resource->getCategory().empty());
    EXPECT_TRUE(resource->getGroup().empty());
    EXPECT_TRUE(resource->getName().empty());
    EXPECT_TRUE(resource->getTag().empty());
    EXPECT_FALSE(resource->isEmbed());
    // Releasing a reference it does not have changes nothing.
    EXPECT_EQ(resource->decrementReference(), 0);
    EXPECT_EQ(resource->hooks.releases, 0);
    EXPECT_TRUE(observer->released.empty());
}

TEST_F(ResourceFixture, GeneratorThatGetsNothingLogs)
{
    // Although this pointer is local, make() also lists the generator in the fixture, which
    // destroys it.
    ResourcePrototypeGenerator<UnmakeableResource>* unmakeable = nullptr;
    EXPECT_EQ(make(unmakeable, "UnmakeableResource"), nullptr);
    // Drops the null that make() recorded, which teardown would otherwise call destroy() on.
    made.pop_back();
    EXPECT_TRUE(
        kernel.logger().contains("ResourcePrototypeGenerator can't generate Resource UnmakeableResource"));
    EXPECT_EQ(unmakeable->count(), 0u);
}

TEST_F(ResourceFixture, FirstReferenceCompilesLastReleasesAndNotifiesOnce)
{
    TestResource* resource = make();
    EXPECT_EQ(resource->incrementReference(), 1);
    EXPECT_TRUE(resource->isCompile());
    // Only the step from 0 to 1 compiles; this one just counts, so compiles stays at 1.
    EXPECT_EQ(resource->incrementReference(), 2);
    EXPECT_EQ(resource->hooks.compiles, 1);
    // The flag is already set while _compile runs.
    EXPECT_EQ(resource->hooks.compileSawCompiled, std::vector<bool>{true});

    EXPECT_EQ(resource->decrementReference(), 1);
    EXPECT_EQ(resource->hooks.releases, 0);
    EXPECT_TRUE(observer->released.empty());
    EXPECT_EQ(resource->decrementReference(), 0);
    EXPECT_EQ(resource->hooks.releases, 1);
    EXPECT_EQ(resource->hooks.releaseSawCompiled, std::vector<bool>{false});
    EXPECT_FALSE(resource->isCompile());
    EXPECT_EQ(observer->released, std::vector<ResourceReference*>{resource});
    // One decrement too many stays at 0 and sends no second notification.
    EXPECT_EQ(resource->decrementReference(), 0);
    EXPECT_EQ(observer->released.size(), 1u);
}

TEST_F(ResourceFixture, FailedFirstReferenceIsRetried)
{
    TestResource* resource = make();
    resource->failCompile = true;
    // A failed compile leaves the count at 0, so the next increment is a first reference again and
    // compiles anew.
    EXPECT_EQ(resource->incrementReference(), 0);
    EXPECT_EQ(resource->countReference(), 0);
    EXPECT_FALSE(resource->isCompile());
    resource->failCompile = false;
    EXPECT_EQ(resource->incrementReference(), 1);
    EXPECT_EQ(resource->hooks.compiles, 2);
    EXPECT_TRUE(resource->isCompile());
    // Nothing was released: the failed compile acquired nothing to give back.
    EXPECT_EQ(resource->hooks.releases, 0);
    // Returns the reference so the resource is unreferenced when the fixture destroys it.
    resource->decrementReference();
}

TEST_F(ResourceFixture, CompileAndReleaseDirectly)
{
    TestResource* resource = make();
    resource->compileInside = true;
    EXPECT_TRUE(resource->compile());
    // The compile asked for inside _compile answered true at once and ran no second _compile.
    EXPECT_EQ(resource->hooks.nestedCompiles, std::vector<bool>{true});
    EXPECT_EQ(resource->hooks.compiles, 1);
    EXPECT_TRUE(resource->compile());
    EXPECT_EQ(resource->hooks.compiles, 1);
    // Direct calls leave the count alone and tell no observer.
    EXPECT_EQ(resource->countReference(), 0);
    resource->release();
    // The second release finds the resource no longer compiled and runs no hook, so the total
    // stays 1.
    resource->release();
    EXPECT_EQ(resource->hooks.releases, 1);
    EXPECT_TRUE(observer->released.empty());

    // The resource was released above, so this compile really runs the hook instead of answering
    // true from the flag.
    resource->failCompile = true;
    resource->compileInside = false;
    EXPECT_FALSE(resource->compile());
    EXPECT_FALSE(resource->isCompile());
}

TEST_F(ResourceFixture, Recompile)
{
    TestResource* resource = make();
    // Not compiled: true, and no hook runs.
    EXPECT_TRUE(resource->recompile());
    EXPECT_EQ(resource->hooks.compiles, 0);
    EXPECT_EQ(resource->hooks.releases, 0);
    EXPECT_FALSE(resource->isCompile());

    ASSERT_EQ(resource->incrementReference(), 1);
    EXPECT_TRUE(resource->recompile());
    EXPECT_EQ(resource->hooks.releases, 1);
    EXPECT_EQ(resource->hooks.compiles, 2);
    EXPECT_EQ(resource->hooks.recompileCompletes, 1);
    // The flag stays set through the release and the compile.
    EXPECT_EQ(resource->hooks.releaseSawCompiled, std::vector<bool>{true});
    EXPECT_TRUE(resource->isCompile());

    resource->failCompile = true;
    // The old state is released before the compile fails, taking releases from 1 to 2. The flag is
    // cleared but the reference is still held.
    EXPECT_FALSE(resource->recompile());
    EXPECT_FALSE(resource->isCompile());
    EXPECT_EQ(resource->hooks.recompileFailures, 1);
    EXPECT_EQ(resource->hooks.recompileCompletes, 1);
    EXPECT_EQ(resource->hooks.releases, 2);
    // The last reference releases nothing more: the failed recompile already gave everything back.
    EXPECT_EQ(resource->decrementReference(), 0);
    EXPECT_EQ(resource->hooks.releases, 2);
    // The notification follows the count reaching 0, not the release hook, so observers are told
    // even though no hook ran here.
    EXPECT_EQ(observer->released.size(), 1u);
}

TEST_F(ResourceFixture, SettersKeepAnEqualValue)
{
    TestResource* resource = make();
    const_string name = kernel.str("Sky");
    resource->setName(name);
    resource->setCategory(kernel.str("pak"));
    resource->setGroup(kernel.str("Images"));
    resource->setTag(kernel.str("tag"));
    // Comparing holder addresses tells a kept string from one replaced by equal text, which
    // comparing characters could not.
    const Tolvex::const_string_holder* holder = resource->getName().holder();
    // An equal value made elsewhere leaves the field's own string.
    const_string same = kernel.str("Sky");
    resource->setName(same);
    EXPECT_EQ(resource->getName().holder(), holder);
    resource->setName(kernel.str("Sea"));
    EXPECT_STREQ(resource->getName().c_str(), "Sea");
    // Each field was given a different text, so a setter writing to the wrong field would show up
    // here.
    EXPECT_STREQ(resource->getCategory().c_str(), "pak");
    EXPECT_STREQ(resource->getGroup().c_str(), "Images");
    EXPECT_STREQ(resource->getTag().c_str(), "tag");
}

TEST_F(ResourceFixture, UniqueIdsAreConsecutiveAcrossKinds)
{
    // Adds nothing to Identity, so each instance simply takes the next id from the shared
    // sequence.
    struct Named : Identity
    {
    };
    Named before;
    TestResource* resource = make();
    Named after;
    OtherTestResource* other = make(others, "OtherTestResource");
    // If before has id 5, the others get 6, 7 and 8. The generators are built in between, so this
    // also requires that creating one uses up no id.
    EXPECT_EQ(resource->getUniqueId(), before.getUniqueId() + 1);
    EXPECT_EQ(after.getUniqueId(), resource->getUniqueId() + 1);
    EXPECT_EQ(other->getUniqueId(), after.getUniqueId() + 1);
    EXPECT_GT(before.getUniqueId(), 0u);
}

TEST_F(ResourceFixture, GenericVisitorSeesEveryClass)
{
    struct Generic final : ResourceVisitor
    {
        using ResourceVisitor::visit;
        // Overriding one overload hides the base's others, so the using declaration keeps the
        // typed ones visible.
        void visit(ResourceReference* resource) override { seen.push_back(resource); }
        std::vector<ResourceReference*> seen;
    };
    // A class with a typed visit: the window resource's source file defines the typed default.
    struct WindowOnly final : ResourceVisitor
    {
        void visit(ResourceReference* resource) override { generic.push_back(resource); }
        // Replaces the typed default without forwarding, so a window lands only in this list and
        // not in generic.
        void visit(ResourceWindow* resource) override { windows.push_back(resource); }
        std::vector<ResourceReference*> generic;
        std::vector<ResourceWindow*> windows;
    };
    TestResource* resource = make();
    OtherTestResource* other = make(others, "OtherTestResource");
    ResourceWindow* window = make(windows, "ResourceWindow");
    const std::vector<ResourceReference*> all = {resource, other, window};

    Generic generic;
    WindowOnly typed;
    for (ResourceReference* each : all)
    {
        each->accept(&generic);
        each->accept(&typed);
    }
    // The window's typed visit passed it on to the generic one with the same resource.
    EXPECT_EQ(generic.seen, all);
    EXPECT_EQ(typed.windows, std::vector<ResourceWindow*>{window});
    EXPECT_EQ(typed.generic, (std::vector<ResourceReference*>{resource, other}));
}
