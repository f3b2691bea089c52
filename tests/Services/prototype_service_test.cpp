/*
 * Checks the prototype service, which maps a category and prototype name to a generator and asks
 * that generator for objects. The fixture registers a fresh service in a test kernel; tests add
 * recording generators, make objects through the service and then compare who made them. The
 * generators write each request and their own end into the fixture's journal, so that journal has
 * to outlive the service. Ownership of a generator passes to the service when it is added, and the
 * tests follow it until the service is destroyed.
 */
#include "Kernel/Core/FactoryPool.h"
#include "Services/PrototypeServiceInterface.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

using namespace Ostrel;

namespace
{
struct Thing final : Factorable
{
    std::string madeBy;
};

// A generator that records what it was asked for and when it is destroyed.
class RecordingGenerator final : public PrototypeGeneratorInterface
{
public:
    RecordingGenerator(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal)
    {
    }

    Factorable* generate(const const_string& category, const const_string& prototype) override
    {
        m_journal.push_back(m_name + " generate " + category.c_str() + ":" + prototype.c_str());
        // m_factory makes nothing but Thing objects, so the downcast holds. madeBy is written on
        // each call, which ties the object to this generator.
        auto* thing = static_cast<Thing*>(m_factory.createObject());
        thing->madeBy = m_name;
        return thing;
    }
    uint32_t count() const override { return m_factory.getCountObject(); }
    void destroy() override
    {
        // The entry is written before the deletion, since m_name and the journal reference are
        // members and are gone after it.
        m_journal.push_back(m_name + " destroyed");
        delete this;
    }

private:
    // Private, so outside code cannot delete a generator directly; it ends through destroy(),
    // which leaves a journal entry.
    ~RecordingGenerator() = default;

    std::string m_name;
    std::vector<std::string>& m_journal;
    FactoryDefault<Thing> m_factory;
};

// One visited table entry. The names are copied into strings, so they stay valid after the visit;
// the generator pointer is borrowed.
struct Visited
{
    std::string category;
    std::string prototype;
    PrototypeGeneratorInterface* generator;
};

struct CollectingVisitor final : VisitorPrototypeGenerator
{
    void visit(const const_string& category, const const_string& prototype,
               PrototypeGeneratorInterface* generator) override
    {
        visited.push_back({category.c_str(), prototype.c_str(), generator});
    }
    std::vector<Visited> visited;
};

struct PrototypeFixture : ::testing::Test
{
    PrototypeFixture()
    {
        EXPECT_TRUE(createPrototypeManager(&service));
        kernel.provider()->registerService("PrototypeService", service);
    }
    // The service is unregistered before it is destroyed, so the provider no longer hands it out.
    // The body runs before the members go, so the generators can still write to the journal. A
    // test that destroyed the service itself has set the pointer to null, which skips the second
    // destruction.
    ~PrototypeFixture() override
    {
        kernel.provider()->unregisterService("PrototypeService");
        if (service != nullptr)
        {
            destroyPrototypeManager(service);
        }
    }
    PrototypeGeneratorInterface* generator(const std::string& name)
    {
        return new RecordingGenerator(name, journal);
    }
    bool add(const char* category, const char* prototype, PrototypeGeneratorInterface* g)
    {
        return service->addPrototype(kernel.str(category), kernel.str(prototype), g);
    }
    Factorable* make(const char* category, const char* prototype)
    {
        return service->generatePrototype(kernel.str(category), kernel.str(prototype));
    }
    std::vector<Visited> visit()
    {
        CollectingVisitor visitor;
        service->visitGenerators(&visitor);
        return visitor.visited;
    }

    Tests::TestKernel kernel;
    PrototypeServiceInterface* service = nullptr;
    std::vector<std::string> journal;
};

// Reads the maker's name and gives the object back. The name is copied first because the object
// may not be used after destroy(); the argument must be a non-null Thing.
std::string madeBy(Factorable* object)
{
    std::string name = static_cast<Thing*>(object)->madeBy;
    object->destroy();
    return name;
}

// The const_string order of a text, computed here from the hash of the text itself.
std::tuple<uint32_t, std::string> orderKey(const std::string& text)
{
    // Hash first, text second: the text decides just when two hashes are equal.
    return {Tolvex::const_string_holder::hashText(text.data(), text.size()), text};
}
} // namespace

TEST_F(PrototypeFixture, EmptyNameServesPrototypesWithoutTheirOwn)
{
    PrototypeGeneratorInterface* any = generator("any");
    PrototypeGeneratorInterface* text = generator("text");
    // The empty prototype name makes this generator the answer for Node names that have none of
    // their own.
    ASSERT_TRUE(add("Node", "", any));
    ASSERT_TRUE(add("Node", "TextField", text));
    EXPECT_TRUE(kernel.logger().contains("PrototypeManager::addPrototype add Node:TextField"));

    EXPECT_EQ(madeBy(make("Node", "Sprite")), "any");
    EXPECT_EQ(madeBy(make("Node", "TextField")), "text");
    PrototypeGeneratorInterface* found = nullptr;
    EXPECT_TRUE(service->hasPrototype(kernel.str("Node"), kernel.str("Sprite"), &found));
    EXPECT_EQ(found, any);
    EXPECT_TRUE(service->hasPrototype(kernel.str("Node"), kernel.str("TextField"), nullptr));
    // The fallback is per category.
    EXPECT_FALSE(service->hasPrototype(kernel.str("Resource"), kernel.str("Sprite"), &found));
    // A failed look-up leaves the out pointer as it was.
    EXPECT_EQ(found, any);
    // The generator is told the name that was asked for, Node:Sprite, and not the empty name it
    // was added under.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"any generate Node:Sprite", "text generate Node:TextField"}));
}

TEST_F(PrototypeFixture, MissingPairLogsAndAnswersNull)
{
    add("Node", "Sprite", generator("sprite"));
    // Drops the line logged by the add, so the loop below sees just the lines of the failed
    // requests.
    kernel.logger().clear();
    EXPECT_EQ(make("Node", "Camera2D"), nullptr);
    EXPECT_EQ(make("Scene", "Sprite"), nullptr);
    EXPECT_EQ(kernel.logger().countContaining(
                  "PrototypeManager::generatePrototype prototype Node:Camera2D not found"),
              1u);
    EXPECT_TRUE(
        kernel.logger().contains("PrototypeManager::generatePrototype prototype Scene:Sprite not found"));
    for (const Tests::LogLine& line : kernel.logger().lines())
    {
        EXPECT_EQ(line.level, LM_ERROR);
    }
    // A null generator is refused.
    EXPECT_FALSE(add("Node", "Point", nullptr));
    EXPECT_FALSE(service->hasPrototype(kernel.str("Node"), kernel.str("Point"), nullptr));
}

TEST_F(PrototypeFixture, SecondGeneratorReplacesTheFirstWhichLivesOnUntilTheService)
{
    PrototypeGeneratorInterface* first = generator("first");
    PrototypeGeneratorInterface* second = generator("second");
    add("Resource", "ResourceImageDefault", first);
    // An object of the first generator is still alive when it is replaced.
    Factorable* early = make("Resource", "ResourceImageDefault");
    add("Resource", "ResourceImageDefault", second);
    EXPECT_EQ(
        kernel.logger().countContaining("PrototypeManager::addPrototype add Resource:ResourceImageDefault"),
        2u);

    std::vector<Visited> visited = visit();
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0].generator, second);
    EXPECT_EQ(madeBy(make("Resource", "ResourceImageDefault")), "second");
    // The object made by the second generator is not counted here: early is the one live object of
    // the first.
    EXPECT_EQ(first->count(), 1u);
    // Giving back early works through the first generator's factory, so a replaced generator has
    // to stay alive until the service goes.
    EXPECT_EQ(madeBy(early), "first");
    EXPECT_EQ(first->count(), 0u);

    // Adding the same generator again for its own pair replaces nothing.
    add("Resource", "ResourceImageDefault", second);
    // One generator given for two pairs is destroyed once.
    PrototypeGeneratorInterface* shared = generator("shared");
    add("Node", "Point", shared);
    add("Node", "HotSpot", shared);

    destroyPrototypeManager(service);
    // Keeps the fixture's destructor from destroying the service a second time.
    service = nullptr;
    std::vector<std::string> destroyed;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(destroyed),
                 [](const std::string& line) { return line.find("destroyed") != std::string::npos; });
    // Sorted, because the test does not fix the order in which generators are destroyed. Each name
    // appears once, though second was added twice and shared serves two pairs.
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed,
              (std::vector<std::string>{"first destroyed", "second destroyed", "shared destroyed"}));
}

TEST_F(PrototypeFixture, TableOrderIsTheHashOrder)
{
    const std::vector<std::pair<std::string, std::string>> pairs = {{"Node", "Sprite"},
                                                                    {"Node", "Animation"},
                                                                    {"Node", "TextField"},
                                                                    {"Resource", "ResourceImageDefault"},
                                                                    {"Resource", "ResourceSound"},
                                                                    {"Scene", ""},
                                                                    {"Node", "HotSpot"},
                                                                    {"Arrow", "Default"},
                                                                    {"Entity", "Bird"},
                                                                    {"Node", "Camera2D"},
                                                                    {"Node", "Point"},
                                                                    {"Resource", "ResourceAnimation"}};
    for (const auto& [category, prototype] : pairs)
    {
        add(category.c_str(), prototype.c_str(), generator(category + ":" + prototype));
    }
    std::vector<std::pair<std::string, std::string>> expected = pairs;
    // Entries are ordered by category key and then by prototype key, each key being hash and text.
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b)
              {
                  return std::make_tuple(orderKey(a.first), orderKey(a.second)) <
                         std::make_tuple(orderKey(b.first), orderKey(b.second));
              });
    std::vector<std::pair<std::string, std::string>> actual;
    for (const Visited& entry : visit())
    {
        actual.emplace_back(entry.category, entry.prototype);
    }
    EXPECT_EQ(actual, expected);
    // The hash order is not the alphabetical one for these names.
    std::vector<std::pair<std::string, std::string>> alphabetical = pairs;
    std::sort(alphabetical.begin(), alphabetical.end());
    // If both orders happened to agree for these names, a table in plain alphabetical order would
    // pass the check above unnoticed.
    EXPECT_NE(actual, alphabetical);
    // Every pair is still found after all the insertions.
    for (const auto& [category, prototype] : pairs)
    {
        EXPECT_EQ(madeBy(make(category.c_str(), prototype.c_str())), category + ":" + prototype);
    }
}

TEST(PrototypeManager, CreateRefusesANullOut)
{
    EXPECT_FALSE(createPrototypeManager(nullptr));
}
