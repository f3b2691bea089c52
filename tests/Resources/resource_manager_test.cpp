/*
 * Drives the resource manager through small metadata files and checks what it creates, logs, keeps
 * and releases. The fixture starts the notification, constants and prototype services before the
 * manager and takes them down in reverse. Two builders write the JSON text, the kernel makes files
 * of it, and each load starts with an empty log so that log checks see that load alone. The
 * outcome is read by name, by visiting order, by the generators' counts of live objects and by the
 * release notifications an observer collects.
 */
#include "Kernel/Core/Notification.h"
#include "Metadata/MetaDataBlock.h"
#include "Metadata/MetadataTestKernel.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/TestResources.h"
#include "Services/Consts.h"
#include "Services/PrototypeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// A resource that reads its own kind of record, as every real resource does.
class ImageTestResource final : public CountingResource
{
public:
    // A record of another kind casts to null and is refused, which leaves filePath empty. The call
    // is counted before that check, so a refused record counts as a load too.
    bool _loader(const Varnex::Metadata* meta) override
    {
        ++hooks.loads;
        const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceImageDefault>(meta);
        if (record == nullptr)
        {
            return false;
        }
        filePath = record->get_FilePath();
        return true;
    }
    const_string filePath;
};

// Loads its record but fails the step after it, which leads the manager to warn and still keep the
// resource.
class ConvertFailingResource final : public CountingResource
{
public:
    ConvertFailingResource() { failConvert = true; }
};

// Can be created and found by name, but a request that needs it compiled gets null and must leave
// no reference behind.
class CompileFailingResource final : public CountingResource
{
public:
    CompileFailingResource() { failCompile = true; }
};

// Loads like any other; the flag shows when the manager is asked to validate, which happens
// without compiling.
class InvalidResource final : public CountingResource
{
public:
    InvalidResource() { valid = false; }
};

// Adds nothing to its base. It is a type of its own so that it can be registered with the heap
// generator below and counted apart from the others.
class HeapTestResource final : public CountingResource
{
};

// A generator whose objects each have a heap block of their own, so that the address sanitizer sees a
// use of a destroyed resource (a pool slot stays allocated after its object is gone).
template <class T> class HeapResourceGenerator final : public PrototypeGeneratorInterface
{
public:
    // The provider is kept as a plain pointer and handed to each resource made, so it has to
    // outlive the generator and its resources.
    explicit HeapResourceGenerator(ServiceProviderInterface* provider) : m_provider(provider) {}
    // The first argument is not used. Type and provider are set here; name, category and group are
    // left for the caller to fill in.
    Factorable* generate(const const_string&, const const_string& prototype) override
    {
        T* resource = static_cast<T*>(m_factory.createObject());
        resource->setType(prototype);
        resource->setServiceProvider(m_provider);
        return resource;
    }
    // The number of objects that exist now, which alive() adds up to find a resource that was not
    // given back.
    uint32_t count() const override { return m_factory.getCountObject(); }
    // With the destructor private, this is the way to end a generator, so it has to be made with
    // new and not touched after the call.
    void destroy() override { delete this; }

private:
    ~HeapResourceGenerator() = default;
    ServiceProviderInterface* m_provider;
    FactoryDefault<T> m_factory;
};

// Copies the name at the moment of release, since the resource may be destroyed before a test
// reads the list. A resource released twice would appear twice.
struct ReleaseObserver final : Observer1<ResourceReference*>
{
    void notify(ResourceReference* resource) override { released.push_back(resource->getName().c_str()); }
    std::vector<std::string> released;
};

// The using declaration keeps the other visit overloads of the base from being hidden by the
// override. Names are copied in the order the manager visits them.
struct NameVisitor final : ResourceVisitor
{
    using ResourceVisitor::visit;
    void visit(ResourceReference* resource) override { names.push_back(resource->getName().c_str()); }
    std::vector<std::string> names;
};

// Takes off all newlines at the end, not just one: "a\n\n" gives "a", and a line made of newlines
// alone gives an empty string.
std::string stripped(std::string text)
{
    while (!text.empty() && text.back() == '\n')
    {
        text.pop_back();
    }
    return text;
}

// The const_string order of names, computed from their hashes here.
bool hashOrder(const std::string& a, const std::string& b)
{
    // The hash decides and the text breaks ties: "Sky_aa" and "Sky_b@" have one hash, so "Sky_aa"
    // comes first because 'a' is less than 'b'.
    return std::make_tuple(Tolvex::const_string_holder::hashText(a.data(), a.size()), a) <
           std::make_tuple(Tolvex::const_string_holder::hashText(b.data(), b.size()), b);
}

struct ManagerFixture : ::testing::Test
{
    // Order matters: adding a prototype reads c_Resource, so the constants have to be initialized
    // first, and the manager is created last, when the services before it are registered.
    ManagerFixture()
    {
        createNotificationService(&notification);
        kernel.provider()->registerService("NotificationService", notification);
        observer = new ReleaseObserver();
        notification->addObserver(NOTIFY_RESOURCE_RELEASE, observer);
        createConsts(&consts);
        kernel.provider()->registerService("Consts", consts);
        consts->initialize();
        createPrototypeManager(&prototypes);
        kernel.provider()->registerService("PrototypeService", prototypes);
        registerType<TestResource>("TestResource");
        registerType<ImageTestResource>("ImageTestResource");
        registerType<ConvertFailingResource>("ConvertFailingResource");
        registerType<CompileFailingResource>("CompileFailingResource");
        registerType<InvalidResource>("InvalidResource");
        // Registered by hand because registerType() would give it a ResourcePrototypeGenerator
        // instead of one heap block per object.
        prototypes->addPrototype(consts->c_Resource, kernel.str("HeapTestResource"),
                                 new HeapResourceGenerator<HeapTestResource>(kernel.provider()));
        createResourceManager(&resources);
        kernel.provider()->registerService("ResourceService", resources);
    }
    // The manager goes first: destroying it still sends release notifications and returns objects
    // to the generators. The observer is therefore removed only after that, and the notification
    // service is destroyed last.
    ~ManagerFixture() override
    {
        shutdown();
        kernel.provider()->unregisterService("PrototypeService");
        destroyPrototypeManager(prototypes);
        kernel.provider()->unregisterService("Consts");
        destroyConsts(consts);
        notification->removeObserver(NOTIFY_RESOURCE_RELEASE, observer);
        kernel.provider()->unregisterService("NotificationService");
        destroyNotificationService(notification);
    }
    // Expects the prototype manager and the initialized constants to exist already. The generator
    // is handed over with new and has no pointer kept here; alive() gets it back by type name.
    template <class T> void registerType(const char* type)
    {
        prototypes->addPrototype(consts->c_Resource, kernel.str(type),
                                 new ResourcePrototypeGenerator<T>(kernel.provider()));
    }
    // A test may call this to look at what the manager leaves behind; the fixture's destructor
    // calls it again. The null pointer set here turns the second call into nothing.
    void shutdown()
    {
        if (resources != nullptr)
        {
            kernel.provider()->unregisterService("ResourceService");
            destroyResourceManager(resources);
            resources = nullptr;
        }
    }
    // Clears the log first, so a check after it sees the lines of the latest load. The category is
    // fixed, which is why the messages name files as "pack:" and the path.
    bool load(const char* path)
    {
        kernel.logger().clear();
        return resources->loadResource(kernel.str("pack"), kernel.str(path));
    }
    // Gives null for a name that is not there. It takes no reference, compiles nothing and logs
    // nothing, so a test can look at a resource without changing the counts it checks.
    ResourceReference* find(const char* name) const
    {
        ResourceReference* resource = nullptr;
        return resources->hasResource(kernel.str(name), &resource) ? resource : nullptr;
    }
    // The cast is unchecked, so T has to be the class registered for that resource's type, or a
    // base such as the default, which is enough to read the hooks. A missing name stays null.
    template <class T = CountingResource> T* get(const char* name) const
    {
        return static_cast<T*>(find(name));
    }
    // The order is the manager's own and is part of what the tests check, so it is not sorted
    // here.
    std::vector<std::string> names() const
    {
        NameVisitor visitor;
        resources->visitResources(&visitor);
        return visitor.names;
    }
    // The lines of one level since the last clear, without their newlines.
    std::vector<std::string> linesAt(int level)
    {
        std::vector<std::string> out;
        for (const LogLine& line : kernel.logger().lines())
        {
            // Matches this level exactly, not this one and above: errors do not turn up among the
            // warnings.
            if (line.level == level)
            {
                out.push_back(stripped(line.text));
            }
        }
        return out;
    }
    // Lists the resources in the order they were created, each as its name and type, read from the
    // information lines of the log.
    std::vector<std::string> created()
    {
        std::vector<std::string> out;
        for (const std::string& line : linesAt(LM_INFO))
        {
            if (line.find("ResourceManager::createResource") != std::string::npos)
            {
                // The 6 is the length of " name ". From "... group GroupB name b1 type
                // ImageTestResource" this keeps "b1 type ImageTestResource".
                out.push_back(line.substr(line.find(" name ") + 6));
            }
        }
        return out;
    }
    // Adds up the live objects of the six types the constructor registers. A type added there has
    // to be added to this list as well, or its objects go uncounted. It needs the prototype
    // manager but not the resource manager, so it still works after shutdown().
    uint32_t alive() const
    {
        uint32_t count = 0;
        for (const char* type : {"TestResource", "ImageTestResource", "ConvertFailingResource",
                                 "CompileFailingResource", "InvalidResource", "HeapTestResource"})
        {
            PrototypeGeneratorInterface* generator = nullptr;
            prototypes->hasPrototype(consts->c_Resource, kernel.str(type), &generator);
            count += generator->count();
        }
        return count;
    }

    // Declared first and so destroyed last: the pointers below belong to services that are
    // registered with its provider.
    MetadataTestKernel kernel;
    NotificationServiceInterface* notification = nullptr;
    ReleaseObserver* observer = nullptr;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    // Null before creation and again after shutdown(), which tests this to know whether there is a
    // manager to destroy.
    ResourceServiceInterface* resources = nullptr;
};

// Gives the JSON of one record; the file path is made from the name, so "b1" gets "b1.png". The
// texts go in unescaped, so they must hold no quote or backslash.
std::string resource(const char* name, const char* type, const char* record = "Meta_ResourceImageDefault")
{
    return std::string("{\"record\": \"") + record + "\", \"Name\": \"" + name + "\", \"Type\": \"" + type +
           "\", \"FilePath\": \"" + name + ".png\"}";
}

// An empty list is left out altogether rather than written as an empty array. With name "B",
// include "a.bin" and no records it gives {"record": "Meta_DataBlock", "Name": "B", "Include":
// [{"Path": "a.bin"}]}.
std::string block(const char* name, const std::vector<std::string>& includes,
                  const std::vector<std::string>& records)
{
    std::string json = std::string("{\"record\": \"Meta_DataBlock\", \"Name\": \"") + name + "\"";
    if (!includes.empty())
    {
        json += ", \"Include\": [";
        for (size_t i = 0; i < includes.size(); ++i)
        {
            // The comma goes before each entry but the first, so none trails. The std::string is
            // needed because two plain literals cannot be added.
            json += (i != 0 ? ", " : "") + std::string("{\"Path\": \"") + includes[i] + "\"}";
        }
        json += "]";
    }
    if (!records.empty())
    {
        json += ", \"Resources\": [";
        for (size_t i = 0; i < records.size(); ++i)
        {
            // The records are finished JSON objects from resource() or a raw literal and go in as
            // they are.
            json += (i != 0 ? ", " : "") + records[i];
        }
        json += "]";
    }
    return json + "}";
}
} // namespace

// Includes are followed depth first: main names b and c, b names a, so the order is a, b, c and
// then main itself.
TEST_F(ManagerFixture, IncludesLoadFirstInFileOrder)
{
    kernel.make("a.bin",
                block("GroupA", {}, {resource("a1", "TestResource"), resource("a2", "TestResource")}));
    kernel.make("b.bin", block("GroupB", {"a.bin"}, {resource("b1", "ImageTestResource")}));
    kernel.make("c.bin", block("GroupC", {}, {resource("c1", "TestResource")}));
    kernel.make("main.bin", block("Main", {"b.bin", "c.bin"}, {resource("m1", "TestResource")}));
    // An ASSERT, because the checks below use the resources through pointers that would be null
    // after a failed load.
    ASSERT_TRUE(load("main.bin"));
    EXPECT_EQ(created(), (std::vector<std::string>{"a1 type TestResource", "a2 type TestResource",
                                                   "b1 type ImageTestResource", "c1 type TestResource",
                                                   "m1 type TestResource"}));
    EXPECT_TRUE(linesAt(LM_ERROR).empty());
    EXPECT_TRUE(kernel.logger().contains(
        "ResourceManager::createResource category pack group GroupB name b1 type ImageTestResource"));
    // Category is the pack, group the data block of the resource's own file; the loader read the record.
    auto* b1 = get<ImageTestResource>("b1");
    ASSERT_NE(b1, nullptr);
    EXPECT_STREQ(b1->getCategory().c_str(), "pack");
    EXPECT_STREQ(b1->getGroup().c_str(), "GroupB");
    EXPECT_STREQ(b1->filePath.c_str(), "b1.png");
    EXPECT_STREQ(get("m1")->getGroup().c_str(), "Main");
    // One load and one conversion: the manager runs both steps itself while it reads the file.
    EXPECT_EQ(get("m1")->hooks.loads, 1);
    EXPECT_EQ(get("m1")->hooks.converts, 1);
    // Nothing compiled while loading.
    EXPECT_FALSE(get("a1")->isCompile());

    // A file with no records and no includes loads and changes nothing.
    kernel.make("empty.bin", block("Empty", {}, {}));
    EXPECT_TRUE(load("empty.bin"));
    // The five resources of the first load are still there and the empty file added none.
    EXPECT_EQ(names().size(), 5u);
}

// A file's own resources are created after all of its includes, so one failing include means m1 is
// never reached.
TEST_F(ManagerFixture, FailingIncludeCreatesNoneOfTheFilesResources)
{
    kernel.make("a.bin", block("GroupA", {}, {resource("a1", "TestResource")}));
    kernel.make("main.bin", block("Main", {"a.bin", "missing.bin"}, {resource("m1", "TestResource")}));
    EXPECT_FALSE(load("main.bin"));
    // The last error belongs to the outer file: the missing include is reported first, then the
    // file that named it.
    EXPECT_EQ(linesAt(LM_ERROR).back(),
              "ResourceManager::loadResource load pack:main.bin resource invalid load "
              "include missing.bin");
    EXPECT_TRUE(
        kernel.logger().contains("ResourceManager::loadResource: resource 'pack:missing.bin' not found"));
    // The include that loaded before the failure stays.
    EXPECT_EQ(names(), std::vector<std::string>{"a1"});

    // A file that exists but does not parse.
    kernel.dir().write("broken.bin", "not a metadata file");
    // The file was written as plain text, so it is found but cannot be parsed, which gives a
    // different message from a missing one.
    EXPECT_FALSE(load("broken.bin"));
    EXPECT_TRUE(
        kernel.logger().contains("ResourceManager::loadResource: Invalid parse resource 'pack:broken.bin'"));
}

// A file is refused while it is still being loaded further up the chain; without that check these
// includes would recurse without end.
TEST_F(ManagerFixture, IncludeCyclesAreRefused)
{
    kernel.make("self.bin", block("Self", {"self.bin"}, {resource("s1", "TestResource")}));
    EXPECT_FALSE(load("self.bin"));
    EXPECT_TRUE(
        kernel.logger().contains("ResourceManager::loadResource: resource 'pack:self.bin' is already being "
                                 "loaded (include cycle)"));
    EXPECT_TRUE(
        kernel.logger().contains("ResourceManager::loadResource load pack:self.bin resource invalid load "
                                 "include self.bin"));

    kernel.make("a.bin", block("A", {"b.bin"}, {resource("a1", "TestResource")}));
    kernel.make("b.bin", block("B", {"a.bin"}, {resource("b1", "TestResource")}));
    // a asks for b, b asks for a, and a is still open. That refusal fails b, and b's failure fails
    // a, so three messages come from one cycle.
    EXPECT_FALSE(load("a.bin"));
    EXPECT_TRUE(kernel.logger().contains("resource 'pack:a.bin' is already being loaded (include cycle)"));
    EXPECT_TRUE(kernel.logger().contains("load pack:b.bin resource invalid load include a.bin"));
    EXPECT_TRUE(kernel.logger().contains("load pack:a.bin resource invalid load include b.bin"));
    EXPECT_TRUE(names().empty());

    // The same file loaded twice in a row is no cycle: the second time it is skipped.
    kernel.make("plain.bin", block("Plain", {}, {resource("p1", "TestResource")}));
    // The first load has finished, so the file is no longer open when it is named again. The skip
    // still counts as success, and p1 is not created a second time.
    EXPECT_TRUE(load("plain.bin"));
    EXPECT_TRUE(load("plain.bin"));
    EXPECT_EQ(names(), std::vector<std::string>{"p1"});
}

// Records are created one by one, with no undo: x1 stays, x2 stops the file, and x3 is not tried.
TEST_F(ManagerFixture, UnregisteredTypeStopsTheFileAtItsRecord)
{
    kernel.make("main.bin", block("Main", {},
                                  {resource("x1", "TestResource"), resource("x2", "Unknown"),
                                   resource("x3", "TestResource")}));
    EXPECT_FALSE(load("main.bin"));
    // One failure is told three times, from the inside out: by the prototype manager, by
    // createResource and by the load. The last line says pack:Main, which is the name of the data
    // block and not the file main.bin.
    EXPECT_EQ(
        linesAt(LM_ERROR),
        (std::vector<std::string>{"PrototypeManager::generatePrototype prototype Resource:Unknown not found",
                                  "ResourceManager createResource: not registered resource type 'Unknown'",
                                  "ResourceManager::loadResource: invalid create resource pack:Main name x2 "
                                  "type Unknown"}));
    EXPECT_EQ(names(), std::vector<std::string>{"x1"});
}

// Neither failure stops the file or makes the load return false. Each gives one warning, and the
// resource can still be found by its name.
TEST_F(ManagerFixture, LoaderAndConvertFailuresKeepTheResource)
{
    // The sound record names a class that reads image records: its loader refuses the record.
    kernel.make(
        "main.bin",
        block("Main", {},
              {std::string(R"({"record": "Meta_ResourceSound", "Name": "wrong", "Type": "ImageTestResource",
                                       "FilePath": "s.ogg"})"),
               resource("right", "ImageTestResource"), resource("noconvert", "ConvertFailingResource"),
               resource("after", "TestResource")}));
    EXPECT_TRUE(load("main.bin"));
    EXPECT_EQ(
        linesAt(LM_WARNING),
        (std::vector<std::string>{"ResourceManager::loadResource wrong type [ImageTestResource] invalid load",
                                  "ResourceManager::loadResource noconvert type [ConvertFailingResource] "
                                  "invalid convert"}));
    EXPECT_TRUE(linesAt(LM_ERROR).empty());
    // The loader returned before it set the path, so the resource exists with an empty one.
    auto* wrong = get<ImageTestResource>("wrong");
    ASSERT_NE(wrong, nullptr);
    EXPECT_TRUE(wrong->filePath.empty());
    // A resource whose loader failed is not converted.
    EXPECT_EQ(wrong->hooks.converts, 0);
    EXPECT_STREQ(get<ImageTestResource>("right")->filePath.c_str(), "right.png");
    EXPECT_NE(find("noconvert"), nullptr);
    EXPECT_NE(find("after"), nullptr);
}

// A duplicate name is a warning and not a failure: the load goes on to the next record and returns
// true.
TEST_F(ManagerFixture, NameAlreadyTakenKeepsTheFirstAndLeaksNothing)
{
    kernel.make("main.bin", block("Main", {},
                                  {resource("same", "TestResource"), resource("same", "ImageTestResource"),
                                   resource("next", "TestResource")}));
    EXPECT_TRUE(load("main.bin"));
    EXPECT_EQ(linesAt(LM_WARNING).size(), 1u);
    EXPECT_NE(linesAt(LM_WARNING).at(0).find("'same' already exists"), std::string::npos);
    // The type tells which of the two was kept, since the second record asked for
    // ImageTestResource.
    EXPECT_STREQ(get("same")->getType().c_str(), "TestResource");
    EXPECT_NE(find("next"), nullptr);
    // Two objects for "same" and "next". An object made for the refused record and not given back
    // would raise this to 3.
    EXPECT_EQ(alive(), 2u);

    kernel.logger().clear();
    // Another group and another type do not make the name free: names are unique across the whole
    // manager.
    EXPECT_EQ(resources->createResource(kernel.str("pack"), kernel.str("Run"), kernel.str("same"),
                                        kernel.str("ImageTestResource")),
              nullptr);
    EXPECT_EQ(linesAt(LM_WARNING).size(), 1u);
    EXPECT_EQ(alive(), 2u);

    // A new name at run time.
    ResourceReference* made = resources->createResource(kernel.str("pack"), kernel.str("Run"),
                                                        kernel.str("runtime"), kernel.str("TestResource"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(find("runtime"), made);
    EXPECT_STREQ(made->getGroup().c_str(), "Run");
    EXPECT_STREQ(made->getType().c_str(), "TestResource");
    // An unregistered type gives null as well and leaves no object behind, so the count below is
    // 3: "same", "next" and "runtime".
    EXPECT_EQ(
        resources->createResource(kernel.str("pack"), kernel.str("Run"), kernel.str("x"), kernel.str("Nope")),
        nullptr);
    EXPECT_EQ(alive(), 3u);
}

// Compares the ways to ask for a resource by name: which of them take a reference, which compile,
// and how loudly each reports a missing name.
TEST_F(ManagerFixture, LookUps)
{
    kernel.make("main.bin",
                block("Main", {},
                      {resource("good", "TestResource"), resource("broken", "CompileFailingResource"),
                       resource("invalid", "InvalidResource")}));
    ASSERT_TRUE(load("main.bin"));
    const_string missing = kernel.str("missing");
    const_string good = kernel.str("good");
    const_string broken = kernel.str("broken");
    kernel.logger().clear();

    // getResource: missing, compiled twice with one compile, failing compile.
    EXPECT_EQ(resources->getResource(missing), nullptr);
    EXPECT_EQ(linesAt(LM_ERROR),
              std::vector<std::string>{"ResourceManager::getResource: resource 'missing' does not exist"});
    // Each call adds a reference, but the second finds the resource compiled already: two
    // references, one compile.
    ASSERT_EQ(resources->getResource(good), get("good"));
    ASSERT_EQ(resources->getResource(good), get("good"));
    EXPECT_EQ(get("good")->countReference(), 2);
    EXPECT_EQ(get("good")->hooks.compiles, 1);
    kernel.logger().clear();
    // A failed compile returns null and leaves the count at 0, so a caller that gets null has no
    // reference to give back.
    EXPECT_EQ(resources->getResource(broken), nullptr);
    EXPECT_EQ(
        linesAt(LM_ERROR),
        std::vector<std::string>{
            "ResourceManager::getResource: resource 'broken' 'CompileFailingResource' is not compile!"});
    EXPECT_EQ(get("broken")->countReference(), 0);

    // getResourceReference: no reference, no compile.
    kernel.logger().clear();
    // A missing name is a warning here, where getResource makes it an error.
    EXPECT_EQ(resources->getResourceReference(missing), nullptr);
    EXPECT_EQ(
        linesAt(LM_WARNING),
        std::vector<std::string>{"ResourceManager::getResourceReference: resource 'missing' does not exist"});
    ResourceReference* invalid = resources->getResourceReference(kernel.str("invalid"));
    // Validity is not checked on this path: a resource that calls itself invalid is still
    // returned.
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->countReference(), 0);
    EXPECT_FALSE(invalid->isCompile());
    EXPECT_EQ(resources->getResourceReference(broken), get("broken"));

    // hasResource, validResource and isResourceType log nothing.
    kernel.logger().clear();
    ResourceReference* out = nullptr;
    EXPECT_FALSE(resources->hasResource(missing, &out));
    EXPECT_EQ(out, nullptr);
    // The out pointer is optional, for a caller that wants just the answer.
    EXPECT_TRUE(resources->hasResource(good, nullptr));
    EXPECT_FALSE(resources->validResource(missing));
    // False for a resource that exists but is not valid, as for one that does not exist: the
    // caller cannot tell the two apart by this call.
    EXPECT_FALSE(resources->validResource(kernel.str("invalid")));
    EXPECT_TRUE(resources->validResource(good));
    EXPECT_FALSE(resources->isResourceType(missing, kernel.str("TestResource")));
    EXPECT_TRUE(resources->isResourceType(good, kernel.str("TestResource")));
    EXPECT_FALSE(resources->isResourceType(good, kernel.str("InvalidResource")));
    EXPECT_TRUE(kernel.logger().lines().empty());
    EXPECT_FALSE(get("invalid")->isCompile());

    // The two references of "good" go back: released once, told once.
    get("good")->decrementReference();
    get("good")->decrementReference();
    // Going from 2 to 1 releases nothing; the step from 1 to 0 releases the resource and sends the
    // notification.
    EXPECT_EQ(get("good")->hooks.releases, 1);
    EXPECT_EQ(observer->released, std::vector<std::string>{"good"});
}

// References taken through directResourceCompile are counted apart from the others, so
// directResourceRelease can give back no more than were taken that way.
TEST_F(ManagerFixture, DirectCompileAndRelease)
{
    kernel.make(
        "main.bin",
        block("Main", {}, {resource("good", "TestResource"), resource("broken", "CompileFailingResource")}));
    ASSERT_TRUE(load("main.bin"));
    const_string good = kernel.str("good");
    EXPECT_FALSE(resources->directResourceCompile(kernel.str("missing")));
    // A failed compile reports false and holds no reference, so no release has to follow it.
    EXPECT_FALSE(resources->directResourceCompile(kernel.str("broken")));
    EXPECT_EQ(get("broken")->countReference(), 0);

    // A sprite's reference and a script's.
    ASSERT_NE(resources->getResource(good), nullptr);
    EXPECT_TRUE(resources->directResourceCompile(good));
    // One reference from getResource and one from the direct compile.
    EXPECT_EQ(get("good")->countReference(), 2);
    resources->directResourceRelease(good);
    EXPECT_EQ(get("good")->countReference(), 1);
    // The script has nothing more to give back: the sprite keeps its reference.
    kernel.logger().clear();
    // One direct compile was matched by one release, so this second call is refused with a
    // warning. Lowering the count here would take it from 1 to 0 and release a resource that is
    // still in use.
    resources->directResourceRelease(good);
    EXPECT_EQ(get("good")->countReference(), 1);
    EXPECT_EQ(linesAt(LM_WARNING).size(), 1u);
    EXPECT_TRUE(get("good")->isCompile());
    // A name that does not exist must be harmless here; the call returns nothing to check.
    resources->directResourceRelease(kernel.str("missing"));
    get("good")->decrementReference();
}

// The visiting order depends on the names alone, not on the order of the records in the file.
TEST_F(ManagerFixture, VisitFollowsTheHashOrder)
{
    EXPECT_TRUE(names().empty());
    // The same list first gives the records in this order and is then sorted by hash to become the
    // expected result.
    std::vector<std::string> expected = {"Background", "Arrow", "Cursor", "Zebra",
                                         "Button",     "Ok",    "Cancel", "Logo"};
    std::vector<std::string> records;
    for (const std::string& name : expected)
    {
        records.push_back(resource(name.c_str(), "TestResource"));
    }
    kernel.make("main.bin", block("Main", {}, records));
    ASSERT_TRUE(load("main.bin"));
    std::sort(expected.begin(), expected.end(), hashOrder);
    EXPECT_EQ(names(), expected);
    std::vector<std::string> alphabetical = expected;
    std::sort(alphabetical.begin(), alphabetical.end());
    // Guards the test itself: if these names happened to sort alike both ways, the check above
    // could not tell hash order from alphabetical order.
    EXPECT_NE(names(), alphabetical);
}

// Compares the report line by line with its levels and newlines, which is why it reads the log
// directly instead of through linesAt().
TEST_F(ManagerFixture, ValidationLines)
{
    const std::string dashes(70, '-');
    const std::string equals(70, '=');
    kernel.logger().clear();
    resources->validateResources();
    // With no resources the frame still comes out: a heading, a rule, an empty line, a rule and
    // the closing line.
    std::vector<std::string> empty = {
        "ResourceManager::loadResource validation resource begin (PLEASE WAIT):\n", dashes + "\n", "\n",
        dashes + "\n", "ResourceManager::loadResource validation resource complete!\n"};
    std::vector<std::string> texts;
    for (const LogLine& line : kernel.logger().lines())
    {
        EXPECT_EQ(line.level, LM_WARNING);
        texts.push_back(line.text);
    }
    EXPECT_EQ(texts, empty);

    kernel.make("main.bin",
                block("Main", {}, {resource("fine", "TestResource"), resource("bad", "InvalidResource")}));
    ASSERT_TRUE(load("main.bin"));
    kernel.logger().clear();
    resources->validateResources();
    std::vector<std::pair<int, std::string>> lines;
    for (const LogLine& line : kernel.logger().lines())
    {
        lines.emplace_back(line.level, line.text);
    }
    // The invalid resource adds three lines to the five of the frame: its error, a rule of equals
    // signs and an empty line. The second empty line is the frame's own. The valid resource adds
    // nothing.
    EXPECT_EQ(lines,
              (std::vector<std::pair<int, std::string>>{
                  {LM_WARNING, "ResourceManager::loadResource validation resource begin (PLEASE WAIT):\n"},
                  {LM_WARNING, dashes + "\n"},
                  {LM_ERROR, "ResourceManager::loadResource bad type [InvalidResource] invalid validation\n"},
                  {LM_WARNING, equals + "\n"},
                  {LM_WARNING, "\n"},
                  {LM_WARNING, "\n"},
                  {LM_WARNING, dashes + "\n"},
                  {LM_WARNING, "ResourceManager::loadResource validation resource complete!\n"}}));
    // Nothing was compiled.
    EXPECT_FALSE(get("fine")->isCompile());
    EXPECT_FALSE(get("bad")->isCompile());

    // A log service that takes errors only gets the invalid resource's line and nothing of the frame.
    kernel.logService()->setVerboseLevel(LM_ERROR);
    // Cleared after the level is set, so the lines of the earlier run cannot be taken for output
    // that passed the filter.
    kernel.logger().clear();
    resources->validateResources();
    // Set back before the checks, so that later logging is no longer filtered.
    kernel.logService()->setVerboseLevel(LM_VERBOSE);
    lines.clear();
    for (const LogLine& line : kernel.logger().lines())
    {
        lines.emplace_back(line.level, line.text);
    }
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::string>>{
                         {LM_ERROR,
                          "ResourceManager::loadResource bad type [InvalidResource] invalid validation\n"}}));
}

// An animation holds references to its frames. If the manager destroyed each resource as it came
// to it, the frames would be gone when the animation is handled, so references go back in a first
// pass and objects are destroyed in a second.
TEST_F(ManagerFixture, ShutdownGivesBackEveryReferenceBeforeDestroyingAny)
{
    // Names whose hash order puts the frames before the animation that holds them.
    const std::string animation = "walk";
    std::vector<std::string> frames;
    // Tries image0, image1 and so on until two names sort before the animation's. The limit of
    // 1000 keeps the search finite, and the ASSERT after it stops the test if too few were found.
    for (int index = 0; index != 1000 && frames.size() != 2; ++index)
    {
        const std::string candidate = "image" + std::to_string(index);
        if (hashOrder(candidate, animation))
        {
            frames.push_back(candidate);
        }
    }
    ASSERT_EQ(frames.size(), 2u);
    // The file lists the animation first, but the manager goes by hash order, so the frames still
    // come before it. The heap type lets a use of a destroyed frame be noticed.
    kernel.make("main.bin", block("Main", {},
                                  {resource(animation.c_str(), "HeapTestResource"),
                                   resource(frames[0].c_str(), "HeapTestResource"),
                                   resource(frames[1].c_str(), "HeapTestResource"),
                                   resource("held", "HeapTestResource")}));
    ASSERT_TRUE(load("main.bin"));
    auto* anim = get(animation.c_str());
    ASSERT_NE(resources->getResource(kernel.str(animation.c_str())), nullptr);
    for (const std::string& frame : frames)
    {
        // The reference that getResource takes for each frame is recorded in the animation, which
        // makes the animation depend on frames that the manager reaches first.
        anim->heldReferences.push_back(resources->getResource(kernel.str(frame.c_str())));
    }
    // The three results are dropped on purpose, so that these references are still open at
    // shutdown.
    for (int i = 0; i < 3; ++i)
    {
        resources->getResource(kernel.str("held"));
    }
    CountingResource* held = get("held");
    ASSERT_EQ(held->countReference(), 3);

    // Release counts and notifications are read through the observer: the resources are gone afterwards.
    kernel.logger().clear();
    // From here on, anim and held point at destroyed objects and must not be used. The fixture's
    // destructor finds the manager gone and skips it.
    shutdown();
    std::vector<std::string> heldLines;
    for (const std::string& line : linesAt(LM_WARNING))
    {
        if (line.find("resource held refcount") != std::string::npos)
        {
            heldLines.push_back(line);
        }
    }
    // One line for each reference given back, with the count before the step: 3, 2, 1.
    EXPECT_EQ(heldLines,
              (std::vector<std::string>{"ResourceManager::~ResourceManager resource held refcount 3",
                                        "ResourceManager::~ResourceManager resource held refcount 2",
                                        "ResourceManager::~ResourceManager resource held refcount 1"}));
    // Three references went back, but the notification is sent once, with the last of them.
    EXPECT_EQ(std::count(observer->released.begin(), observer->released.end(), "held"), 1);
    // Every resource was released once, the frames by the manager and not again by the animation.
    std::vector<std::string> released = observer->released;
    // Both lists are sorted because this check is about who was released and how often, not in
    // which order. A double release would make the list longer than four.
    std::sort(released.begin(), released.end());
    std::vector<std::string> all = {animation, frames[0], frames[1], "held"};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(released, all);
    // Can still be asked because shutdown() takes down the manager alone and leaves the prototype
    // manager with its generators.
    EXPECT_EQ(alive(), 0u);
}

// Needs no fixture: a null out pointer gives false before any service is wanted.
TEST(ResourceManager, CreateRefusesANullOut)
{
    EXPECT_FALSE(createResourceManager(nullptr));
}

// Equal hashes must not make two names one: lookup, refusal of duplicates and order all have to go
// on to compare the text.
TEST_F(ManagerFixture, NamesOfEqualHashAreToldApartByText)
{
    // 'a' * 33 + 'a' == 'b' * 33 + '@' == 'c' * 33 + 31: three names of one hash.
    const std::string names3[] = {"Sky_b@", "Sky_aa", std::string("Sky_c") + char(31)};
    // 97 * 33 + 97, 98 * 33 + 64 and 99 * 33 + 31 are all 3298, and the beginning "Sky_" is
    // shared. The ASSERTs make sure the clash is real, as the rest would prove nothing if the hash
    // were computed differently.
    ASSERT_EQ(Tolvex::const_string_holder::hashText(names3[0].data(), names3[0].size()),
              Tolvex::const_string_holder::hashText(names3[1].data(), names3[1].size()));
    ASSERT_EQ(Tolvex::const_string_holder::hashText(names3[0].data(), names3[0].size()),
              Tolvex::const_string_holder::hashText(names3[2].data(), names3[2].size()));
    const_string pack = kernel.str("pack");
    const_string group = kernel.str("Run");
    const_string type = kernel.str("TestResource");
    // Two unrelated names, so that the clashing ones are not the only entries.
    for (const char* other : {"Before", "After"})
    {
        resources->createResource(pack, group, kernel.str(other), type);
    }
    // "Sky_b@" is created before "Sky_aa", against their text order, so the order checked below
    // cannot come from the order of creation.
    ResourceReference* b = resources->createResource(pack, group, kernel.str(names3[0].c_str()), type);
    ResourceReference* a = resources->createResource(pack, group, kernel.str(names3[1].c_str()), type);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(find("Sky_aa"), a);
    EXPECT_EQ(find("Sky_b@"), b);
    // The third name has the same hash as two stored ones but has not been created, so a lookup by
    // hash alone would wrongly find it.
    EXPECT_EQ(find(names3[2].c_str()), nullptr);
    // The same text made again through the string service is found too.
    const_string copy = kernel.str("Sky_b@");
    EXPECT_TRUE(resources->hasResource(copy, nullptr));
    std::vector<std::string> order = names();
    // Gives a name's position, or the size of the list if it is missing. The list is captured by
    // reference, so the lambda also sees the new order assigned further down.
    auto at = [&order](const std::string& name)
    { return std::find(order.begin(), order.end(), name) - order.begin(); };
    // Directly next to each other: nothing can stand between two names of equal hash except a
    // third one with that hash.
    EXPECT_EQ(at("Sky_b@"), at("Sky_aa") + 1);
    // A true duplicate is still refused among clashing names, while the third text on the next
    // line is accepted.
    EXPECT_EQ(resources->createResource(pack, group, kernel.str("Sky_aa"), type), nullptr);
    EXPECT_NE(resources->createResource(pack, group, kernel.str(names3[2].c_str()), type), nullptr);
    order = names();
    EXPECT_EQ(at(names3[2]), at("Sky_b@") + 1);
    // "Before", "After" and the three clashing names; the refused duplicate is not among them.
    EXPECT_EQ(order.size(), 5u);
}

// The limit counts the files open at once in one chain: r0 is the first, r127 the 128th, and r128
// would be the 129th.
TEST_F(ManagerFixture, IncludeChainsDeeperThanTheLimitAreRefused)
{
    // deep/r0.bin includes deep/r1.bin, ... deep/r127.bin includes deep/r128.bin: 129 files in one chain.
    const int files = 129;
    // One text describes all the files, so a single run of the pack tool writes the whole chain.
    std::string json = "{\"resources\": [";
    for (int index = 0; index != files; ++index)
    {
        std::string name = "r";
        name += std::to_string(index);
        // The last file, index 128, has no include and ends the chain.
        const std::vector<std::string> includes =
            index + 1 != files ? std::vector<std::string>{"deep/r" + std::to_string(index + 1) + ".bin"}
                               : std::vector<std::string>{};
        json += (index != 0 ? ", " : "") + std::string("{\"path\": \"") + name + ".bin\", \"desc\": " +
                block(name.c_str(), includes, {resource(name.c_str(), "TestResource")}) + "}";
    }
    json += "]}";
    kernel.dir().write("deep.json", json);
    // The output goes to the folder "deep", which is why the include paths begin with "deep/".
    ASSERT_TRUE(
        kernel.tool("pack '" + kernel.dir().str() + "/deep.json' -o '" + kernel.dir().str() + "/deep'"));

    // The refusal at the far end fails each file above it in turn. Since a file creates its
    // resources after its includes, not one resource is made.
    EXPECT_FALSE(load("deep/r0.bin"));
    EXPECT_TRUE(kernel.logger().contains(
        "ResourceManager::loadResource: resource 'pack:deep/r128.bin' nested deeper than 128 includes"));
    EXPECT_TRUE(names().empty());
    // 128 files deep is still read.
    EXPECT_TRUE(load("deep/r1.bin"));
    // Starting at r1 leaves r1 to r128, exactly 128 files. The failed attempt before it did not
    // mark them as loaded, or they would have been skipped here and created nothing.
    EXPECT_EQ(names().size(), 128u);
    EXPECT_EQ(find("r0"), nullptr);
}

// A file named again after it loaded is not read again: file k of the chain includes file k + 1 twice, so
// reading every naming would cost 2^11 - 1 loads for the 11 files; each file is read once, and each
// second naming is skipped with one line.
TEST_F(ManagerFixture, FilesAlreadyLoadedAreNotReadAgain)
{
    const int files = 11;
    for (int index = 0; index != files; ++index)
    {
        const std::string name = "twice" + std::to_string(index);
        const std::string next = "twice" + std::to_string(index + 1) + ".bin";
        // Each file but the last names the next one twice. The last has no includes, so the name
        // worked out for a file after it goes unused.
        kernel.make(name + ".bin", block(name.c_str(),
                                         index + 1 != files ? std::vector<std::string>{next, next}
                                                            : std::vector<std::string>{},
                                         {resource(name.c_str(), "TestResource")}));
    }
    ASSERT_TRUE(load("twice0.bin"));
    size_t reads = 0;
    for (const std::string& line : linesAt(LM_INFO))
    {
        // rfind with position 0 can match only at the start of the line, so this counts the lines
        // that begin with the text, one for each file read.
        reads += line.rfind("LoaderEngine::load pak 'pack:", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(reads, size_t(files));
    std::vector<std::string> skipped;
    // The deepest pair finishes first: twice9 names twice10 again before twice8 gets to its second
    // twice9. That gives ten lines, from twice10 down to twice1.
    for (int index = files - 1; index != 0; --index)
    {
        skipped.push_back("ResourceManager::loadResource: resource 'pack:twice" + std::to_string(index) +
                          ".bin' already loaded, skipped");
    }
    EXPECT_EQ(linesAt(LM_WARNING), skipped);
    EXPECT_EQ(names().size(), size_t(files));

    // Named again later, by itself or by a file that includes it, a loaded file is skipped the same way.
    kernel.make("later.bin", block("Later", {"twice5.bin"}, {resource("later", "TestResource")}));
    ASSERT_TRUE(load("later.bin"));
    // A single line: skipping twice5 also leaves its own includes alone, so twice6 and those below
    // it are not named again.
    EXPECT_EQ(linesAt(LM_WARNING), std::vector<std::string>{"ResourceManager::loadResource: resource "
                                                            "'pack:twice5.bin' already loaded, skipped"});
    EXPECT_NE(find("later"), nullptr);
    ASSERT_TRUE(load("twice0.bin"));
    // Loading the top file again gives one skip for the file itself and still returns true.
    EXPECT_EQ(linesAt(LM_WARNING).size(), 1u);

    // A file that failed is no loaded file: named again, it is read again and fails again.
    kernel.make("fails.bin", block("Fails", {"missing.bin"}, {resource("never", "TestResource")}));
    // load() clears the log on each pass, so the message found in the second pass comes from a
    // second attempt and not from the first.
    for (int attempt = 0; attempt != 2; ++attempt)
    {
        EXPECT_FALSE(load("fails.bin"));
        EXPECT_TRUE(kernel.logger().contains("resource 'pack:missing.bin' not found"));
    }
    // The missing include fails both times, so the file's own resource is not created by either
    // attempt.
    EXPECT_EQ(find("never"), nullptr);
}
