#include "Kernel/Core/IntrusiveSlugList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Item final : Tolvex::intrusive_slug_linked<Item>
{
    explicit Item(std::string name_) : name(std::move(name_)) {}
    std::string name;
};

using List = Tolvex::intrusive_slug_list<Item>;

std::string names(const List& list)
{
    std::string out;
    list.foreach ([&out](Item* item) { out += item->name; });
    return out;
}

// A list of heap items A, B, C, D, and what a walk over it visits while the visit of B changes the list.
struct Walk
{
    Walk()
    {
        for (const char* name : {"A", "B", "C", "D"})
        {
            items.push_back(std::make_unique<Item>(name));
            list.push_back(items.back().get());
        }
    }
    Item* item(const char* name)
    {
        for (auto& item : items)
        {
            if (item && item->name == name)
            {
                return item.get();
            }
        }
        return nullptr;
    }
    Item* add(const char* name)
    {
        items.push_back(std::make_unique<Item>(name));
        return items.back().get();
    }

    std::vector<std::unique_ptr<Item>> items;
    List list;
};

struct WalkCase
{
    const char* what;
    // Runs during each visit of B.
    std::function<void(Walk&, Item* b)> onB;
    const char* visited;
    const char* after;
};
} // namespace

TEST(SlugList, KindsAndEmptinessSkipPlaceholders)
{
    Item a("A");
    EXPECT_EQ(a.kind(), Tolvex::slug_element);
    EXPECT_FALSE(a.is_linked());
    List list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.front(), nullptr);
    list.push_back(&a);
    EXPECT_TRUE(a.is_linked());
    EXPECT_EQ(a.next_link()->kind(), Tolvex::slug_head);
    // During a walk a placeholder is in the list: the only element leaves, the list is empty.
    list.foreach_slug(
        [&list](Item* item)
        {
            EXPECT_EQ(item->slug_link()->next_link()->kind(), Tolvex::slug_head);
            List::erase(item);
            EXPECT_TRUE(list.empty());
            EXPECT_EQ(list.size(), 0u);
            EXPECT_EQ(list.front(), nullptr);
        });
    EXPECT_FALSE(a.is_linked());
    // Unlinking twice is harmless.
    List::erase(&a);
}

TEST(SlugList, InsertsSearchesAndClear)
{
    Item a("A"), b("B"), c("C"), d("D");
    List list;
    list.push_back(&b);
    list.push_front(&a);
    list.insert(nullptr, &d);
    list.insert(&d, &c);
    EXPECT_EQ(names(list), "ABCD");
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list.next(&b), &c);
    EXPECT_EQ(list.next(&d), nullptr);
    EXPECT_TRUE(list.contains(&c));
    EXPECT_EQ(list.find_if([](Item* item) { return item->name == "C"; }), &c);
    EXPECT_EQ(list.find_if([](Item* item) { return item->name == "E"; }), nullptr);

    // A clear inside a walk keeps the walk's placeholder: the walk ends after the visit.
    int visits = 0;
    list.foreach_slug(
        [&](Item*)
        {
            ++visits;
            list.clear();
        });
    EXPECT_EQ(visits, 1);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(a.is_linked());
    EXPECT_FALSE(d.is_linked());

    // A dying list unlinks what it still holds; a dying element leaves its list.
    {
        List other;
        other.push_back(&a);
        {
            Item gone("gone");
            other.push_back(&gone);
        }
        EXPECT_EQ(names(other), "A");
    }
    EXPECT_FALSE(a.is_linked());
}

// Changes made by the visited element B of A B C D during a walk, and what the walk visits. Only the
// element that leaves the list lets its follower be visited next; every other change moves the
// placeholder behind the first element that follows it.
TEST(SlugList, ChangesDuringAWalk)
{
    const WalkCase cases[] = {
        {"removes itself", [](Walk&, Item* b) { List::erase(b); }, "ABCD", "ACD"},
        {"destroys itself",
         [](Walk& walk, Item* b)
         {
             for (auto& item : walk.items)
             {
                 if (item.get() == b)
                 {
                     item.reset();
                 }
             }
         },
         "ABCD", "ACD"},
        {"leaves for another list",
         [](Walk& walk, Item* b)
         {
             static List elsewhere;
             List::erase(b);
             elsewhere.push_back(b);
             (void)walk;
         },
         "ABCD", "ACD"},
        {"removes the next", [](Walk& walk, Item*) { List::erase(walk.item("C")); }, "ABD", "ABD"},
        {"appends", [](Walk& walk, Item*) { walk.list.push_back(walk.add("X")); }, "ABCDX", "ABCDX"},
        {"inserts in front of the next",
         [](Walk& walk, Item*) { walk.list.insert(walk.item("C"), walk.add("X")); }, "ABXCD", "ABXCD"},
        {"moves to the front",
         [](Walk& walk, Item* b)
         {
             List::erase(b);
             walk.list.push_front(b);
         },
         "ABD", "BACD"},
        {"appends itself again at every visit",
         [](Walk& walk, Item* b)
         {
             List::erase(b);
             walk.list.push_back(b);
         },
         "ABDB", "ACDB"},
    };
    for (const WalkCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Walk walk;
        std::string visited;
        walk.list.foreach_slug(
            [&](Item* item)
            {
                const bool isB = item->name == "B";
                visited += item->name;
                if (isB)
                {
                    c.onB(walk, item);
                }
                // A walk that never ends is a failure, not a hang.
                ASSERT_LT(visited.size(), 20u);
            });
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(names(walk.list), c.after);
    }
}

TEST(SlugList, NestedWalksSkipEachOthersPlaceholders)
{
    Walk walk;
    std::string visited;
    walk.list.foreach_slug(
        [&](Item* outer)
        {
            visited += outer->name;
            if (outer->name == "B")
            {
                // An inner walk over the same list sees every element once, not the outer placeholder.
                walk.list.foreach_slug([&](Item* inner) { visited += inner->name == "B" ? "b" : "."; });
                EXPECT_EQ(walk.list.size(), 4u);
            }
        });
    EXPECT_EQ(visited, "AB.b..CD");
}
