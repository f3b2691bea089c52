#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Support/TestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

using namespace Ostrel;
using Tolvex::const_string;

namespace
{
struct ConstStringFixture : ::testing::Test
{
    const_string make(const std::string& text)
    {
        const_string value;
        kernel.stringize()->stringize(text.data(), text.size(), value);
        return value;
    }
    Tests::TestKernel kernel;
};
} // namespace

TEST(ConstStringHash, SignedBytesOverTheWholeLength)
{
    EXPECT_EQ(Tolvex::const_string_holder::hashText("", 0), 5381u);
    EXPECT_EQ(Tolvex::const_string_holder::hashText("\xFF", 1), 5381u * 33u - 1u);
    EXPECT_EQ(Tolvex::const_string_holder::hashText("a", 1), 5381u * 33u + 'a');
    // An embedded zero byte takes part in the hash.
    EXPECT_NE(Tolvex::const_string_holder::hashText("a\0b", 3),
              Tolvex::const_string_holder::hashText("a", 1));
    // Longer texts, whose bytes are taken several at a time: the same value as one byte at a time, at
    // every length and so every remainder of the grouping.
    EXPECT_EQ(Tolvex::const_string_holder::hashText("textures/sprites/lighthouse_beam.png", 36), 2611489620u);
    const char mixed[] = "\x80\xff\0 z\xc3\xa9 tail";
    EXPECT_EQ(Tolvex::const_string_holder::hashText(mixed, sizeof(mixed) - 1), 1618477076u);
    for (size_t length = 0; length != sizeof(mixed); ++length)
    {
        uint32_t expected = 5381;
        for (size_t index = 0; index != length; ++index)
        {
            expected = expected * 33u + static_cast<uint32_t>(static_cast<signed char>(mixed[index]));
        }
        EXPECT_EQ(Tolvex::const_string_holder::hashText(mixed, length), expected) << length;
    }
}

TEST_F(ConstStringFixture, EmptyTextEqualsNoneAndSharesItsOwner)
{
    const_string empty = make("");
    EXPECT_EQ(empty.hash(), 5381u);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_TRUE(empty == const_string::none());
    EXPECT_EQ(empty.holder()->getOwner(), const_string::none().holder()->getOwner());
    // The empty value outlives every pool: the process-wide holder keeps its group.
    EXPECT_EQ(empty.holder()->getOwner(), const_string::none().holder());
}

TEST_F(ConstStringFixture, TheEmptyValueKeepsItsTextWhateverTheCounts)
{
    // A fresh empty value with far more references than the process-wide one, compared with the
    // process-wide value on the left: the fresh holder joins, because its pool goes long before the
    // process-wide holder, which is never freed.
    // Made over another text, so that stringize does not meet the process-wide value on the way.
    const_string fresh = make("x");
    ASSERT_TRUE(kernel.stringize()->stringize("", 0, fresh));
    ASSERT_NE(fresh.holder()->getOwner(), const_string::none().holder());
    std::vector<const_string> copies(10000, fresh);
    EXPECT_GT(copies.front().holder()->getCount(), const_string::none().holder()->getCount());
    EXPECT_TRUE(const_string::none() == copies.front());
    EXPECT_TRUE(const_string::none().holder()->hasText());
    EXPECT_EQ(const_string::none().holder()->getOwner(), const_string::none().holder());
    EXPECT_EQ(copies.front().holder()->getOwner(), const_string::none().holder());
    EXPECT_FALSE(copies.front().holder()->hasText());
}

namespace
{
// A holder whose storage goes before the string service's, as the script service's holders do.
class ShortLivedHolder final : public Tolvex::const_string_holder
{
public:
    explicit ShortLivedHolder(const char* text) : const_string_holder(LifetimeService), m_own(text)
    {
        setup(m_own.c_str(), m_own.size());
    }

    int destroyed = 0;

protected:
    void releaseString() override {}
    void destroyString() override { ++destroyed; }

private:
    std::string m_own;
};
} // namespace

TEST_F(ConstStringFixture, AGroupIsNeverOwnedByAHolderThatGoesEarlier)
{
    const_string kept = make("shared");
    {
        ShortLivedHolder shortLived("shared");
        std::vector<const_string> values(10, const_string(&shortLived));
        // The short-lived holder has the more references, yet it is the one that joins.
        EXPECT_GT(shortLived.getCount(), kept.holder()->getCount());
        EXPECT_TRUE(kept == values.front());
        EXPECT_EQ(kept.holder()->getOwner(), kept.holder());
        EXPECT_EQ(shortLived.getOwner(), kept.holder());
        EXPECT_TRUE(kept.holder()->hasText());
        EXPECT_FALSE(shortLived.hasText());
        EXPECT_EQ(values.front().c_str(), kept.c_str());
        values.clear();
        EXPECT_EQ(shortLived.destroyed, 1);
    }
    // The short-lived storage is gone; the value made by the string service still reads its own text.
    EXPECT_STREQ(kept.c_str(), "shared");
    EXPECT_EQ(kept.holder()->getCount(), 2u);
}

TEST_F(ConstStringFixture, EqualTextsUnifyAndTheLighterGroupGivesItsTextUp)
{
    const_string a = make("resource");
    const_string a2 = a; // a's owner now carries four references
    const_string b = make("resource");
    const char* textA = a.c_str();
    EXPECT_NE(a.holder(), b.holder());
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(b.c_str(), textA);
    EXPECT_FALSE(b.holder()->hasText());
    EXPECT_EQ(b.holder()->getOwner(), a.holder());
    // 2 per own value (a, a2) plus the member's one value.
    EXPECT_EQ(a.holder()->getCount(), 5u);
    EXPECT_EQ(b.holder()->getCount(), 1u);
}

TEST_F(ConstStringFixture, DifferentTextsAndEmbeddedZeros)
{
    const_string a = make("abc");
    const_string b = make("abd");
    const_string withZero = make(std::string("ab\0c", 4));
    const_string prefix = make("ab");
    EXPECT_FALSE(a == b);
    EXPECT_EQ(withZero.size(), 4u);
    EXPECT_FALSE(withZero == prefix);
    EXPECT_FALSE(prefix == withZero);
    EXPECT_TRUE(prefix == "ab");
    EXPECT_FALSE(withZero == "ab");
    EXPECT_TRUE("abc" == a);
    EXPECT_TRUE(a != "abcd");
}

TEST_F(ConstStringFixture, PoolIsChosenByLength)
{
    // Texts under 256 bytes live inline in their holder; 256 and more on the heap.
    for (size_t length : {0u, 15u, 16u, 31u, 32u, 63u, 64u, 127u, 128u, 255u, 256u, 1000u})
    {
        std::string text(length, 'x');
        const_string value = make(text);
        EXPECT_EQ(value.size(), length);
        EXPECT_EQ(std::string(value.c_str(), value.size()), text);
        const auto* holder = reinterpret_cast<const char*>(value.holder());
        const char* storage = value.c_str();
        bool inlineText = storage > holder && storage < holder + 512;
        EXPECT_EQ(inlineText || length == 0, length < 256) << length;
    }

    // The holder's own kind names its pool: the smallest inline size that takes the text and its zero.
    struct Case
    {
        size_t length;
        const char* kind;
    };
    const Case cases[] = {
        {0, "ConstStringHolderStringSizeILm16E"},    {15, "ConstStringHolderStringSizeILm16E"},
        {16, "ConstStringHolderStringSizeILm32E"},   {31, "ConstStringHolderStringSizeILm32E"},
        {32, "ConstStringHolderStringSizeILm64E"},   {63, "ConstStringHolderStringSizeILm64E"},
        {64, "ConstStringHolderStringSizeILm128E"},  {127, "ConstStringHolderStringSizeILm128E"},
        {128, "ConstStringHolderStringSizeILm256E"}, {255, "ConstStringHolderStringSizeILm256E"},
        {256, "ConstStringHolderStringSTL"},         {1000, "ConstStringHolderStringSTL"},
    };
    for (const Case& c : cases)
    {
        // Made over another text, so that the new holder is the one the value keeps.
        const_string value = make("#");
        ASSERT_TRUE(kernel.stringize()->stringize(std::string(c.length, 'y').c_str(), c.length, value));
        const Tolvex::const_string_holder& holder = *value.holder();
        EXPECT_NE(std::string(typeid(holder).name()).find(c.kind), std::string::npos)
            << c.length << " " << typeid(holder).name();
    }
}

TEST_F(ConstStringFixture, StringizeOfTheSameTextKeepsTheValue)
{
    // With more than two references on out's owner the new holder goes straight back.
    const_string out = make("name");
    const_string extra = out;
    Tolvex::const_string_holder* before = out.holder();
    EXPECT_TRUE(kernel.stringize()->stringize("name", 4, out));
    EXPECT_EQ(out.holder(), before);
    EXPECT_TRUE(before->hasText());
    EXPECT_EQ(before->getCount(), 4u);

    // With two references out's holder joins the new one, which owns the group from then on.
    const_string single = make("other");
    Tolvex::const_string_holder* old = single.holder();
    EXPECT_TRUE(kernel.stringize()->stringize("other", 5, single));
    EXPECT_EQ(single.holder(), old);
    EXPECT_FALSE(old->hasText());
    EXPECT_NE(old->getOwner(), old);
    EXPECT_STREQ(single.c_str(), "other");
}

TEST_F(ConstStringFixture, SortedTablesAreInHashOrder)
{
    std::vector<const_string> table;
    for (const char* text : {"zip", "dir", "a", "b", "StringizeService", "LogService", "file"})
    {
        table.push_back(make(text));
    }
    std::sort(table.begin(), table.end());
    for (size_t index = 1; index < table.size(); ++index)
    {
        EXPECT_LE(table[index - 1].hash(), table[index].hash());
    }
    const_string again = make("file");
    EXPECT_FALSE(again < table[0] && table[0] < again);
    auto found = std::lower_bound(table.begin(), table.end(), again);
    ASSERT_NE(found, table.end());
    EXPECT_TRUE(*found == again);
}

TEST_F(ConstStringFixture, AssignmentAndGroupsOfThreeRelease)
{
    // Chains of three groups unified in turn, then released in every order, must leave nothing out
    // (the string service's pools check it when the fixture goes).
    const_string a = make("shared");
    const_string b = make("shared");
    const_string c = make("shared");
    const_string d = make("shared");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(c == d);
    EXPECT_TRUE(b == c);
    EXPECT_EQ(a.c_str(), d.c_str());
    const_string e;
    e = d;
    EXPECT_TRUE(e == a);
    b = make("different");
    EXPECT_STREQ(b.c_str(), "different");
    a = const_string();
    EXPECT_TRUE(a == const_string::none());
    EXPECT_STREQ(c.c_str(), "shared");
    EXPECT_STREQ(e.c_str(), "shared");
}

TEST(StringizeServiceLifecycle, FullCycleLeavesNothingBehind)
{
    // Create the service, make values that unify with each other and with the process-wide empty value,
    // release them all and destroy the service: AddressSanitizer sees every access.
    for (int round = 0; round != 3; ++round)
    {
        Tests::TestKernel kernel;
        std::vector<const_string> values;
        for (int index = 0; index != 500; ++index)
        {
            std::string text = "name" + std::to_string(index % 50);
            values.push_back(kernel.str(text.c_str()));
        }
        values.push_back(kernel.str(""));
        for (size_t index = 1; index < values.size(); ++index)
        {
            (void)(values[index] == values[index - 1]);
            (void)(values[index] == values[index % 50]);
        }
        EXPECT_TRUE(values.back() == const_string::none());
        std::sort(values.begin(), values.end());
    }
    EXPECT_STREQ(const_string::none().c_str(), "");
}

TEST(ConstStringPools, EqualTextsFromTwoServicesShareOneText)
{
    // Two string services with pools of their own: equal texts compare equal across them and end up
    // sharing one text; every value goes before either service.
    StringizeServiceInterface* first = nullptr;
    StringizeServiceInterface* second = nullptr;
    createStringizeService(&first);
    createStringizeService(&second);
    {
        const_string a, b, c;
        first->stringize("ResourceImageDefault", 20, a);
        second->stringize("ResourceImageDefault", 20, b);
        first->stringize(std::string(300, 'q').c_str(), 300, c);
        const_string d;
        second->stringize(std::string(300, 'q').c_str(), 300, d);
        EXPECT_NE(a.c_str(), b.c_str());
        EXPECT_TRUE(a == b);
        EXPECT_EQ(a.c_str(), b.c_str());
        EXPECT_TRUE(c == d);
        EXPECT_EQ(c.c_str(), d.c_str());
    }
    destroyStringizeService(second);
    destroyStringizeService(first);
}

TEST_F(ConstStringFixture, MovesHandTheHolderOverWithoutCounting)
{
    const_string value = make("moved");
    Tolvex::const_string_holder* holder = value.holder();
    const uint32_t count = holder->getCount();

    const_string taken(std::move(value));
    EXPECT_EQ(taken.holder(), holder);
    EXPECT_EQ(holder->getCount(), count);
    EXPECT_TRUE(value.empty()); // NOLINT(bugprone-use-after-move): the moved-from value is empty
    EXPECT_TRUE(value == const_string::none());

    const_string other = make("other");
    Tolvex::const_string_holder* otherHolder = other.holder();
    other = std::move(taken);
    EXPECT_EQ(other.holder(), holder);
    EXPECT_EQ(holder->getCount(), count);
    EXPECT_EQ(taken.holder(), otherHolder); // NOLINT(bugprone-use-after-move)

    // Vectors shift by moving: every text stays where it was put and no count changes.
    std::vector<const_string> values;
    std::vector<uint32_t> counts;
    std::vector<std::string> texts;
    for (int i = 0; i != 100; ++i)
    {
        texts.push_back(std::to_string(i * 7919));
        values.push_back(make(texts.back()));
    }
    for (const const_string& v : values)
    {
        counts.push_back(v.holder()->getCount());
    }
    std::reverse(values.begin(), values.end());
    for (int i = 0; i != 100; ++i)
    {
        EXPECT_EQ(values[99 - i], texts[i].c_str());
        EXPECT_EQ(values[99 - i].holder()->getCount(), counts[i]);
    }
}
