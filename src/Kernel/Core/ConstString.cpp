#include "Kernel/Core/ConstString.h"

#include <algorithm>

namespace Tolvex
{
namespace
{
// The holder of the process-wide empty text: constant-initialised, never freed.
class const_string_holder_none final : public const_string_holder
{
public:
    constexpr const_string_holder_none() : const_string_holder(LifetimeProcess, EmptyText{}) {}

protected:
    void releaseString() override {}
    void destroyString() override {}
};

// Its storage: a union whose destructor leaves the holder alone, so the holder outlives every static
// destructor that may still release a value of it.
union NoneStorage
{
    constexpr NoneStorage() : holder() {}
    ~NoneStorage() {}
    const_string_holder_none holder;
};

constinit NoneStorage s_none;
} // namespace

namespace detail
{
constinit const_string_holder* const none_holder = &s_none.holder;
} // namespace detail

namespace
{
uint32_t signedByte(const char* text, size_t index)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[index])));
}
} // namespace

uint32_t const_string_holder::hashText(const char* text, size_t size)
{
    // Four bytes a step: h * 33^4 + b0 * 33^3 + b1 * 33^2 + b2 * 33 + b3 is four steps of h * 33 + b,
    // with one multiplication on the chain from one step to the next in place of four.
    constexpr uint32_t p1 = 33;
    constexpr uint32_t p2 = p1 * 33;
    constexpr uint32_t p3 = p2 * 33;
    constexpr uint32_t p4 = p3 * 33;
    uint32_t h = 5381;
    size_t index = 0;
    for (; size - index >= 4; index += 4)
    {
        h = h * p4 + signedByte(text, index) * p3 + signedByte(text, index + 1) * p2 +
            signedByte(text, index + 2) * p1 + signedByte(text, index + 3);
    }
    for (; index != size; ++index)
    {
        h = h * 33 + signedByte(text, index);
    }
    return h;
}

void const_string_holder::setup(const char* text, size_t size)
{
    m_text = text;
    m_size = static_cast<uint32_t>(size);
    m_hash = hashText(text, size);
}

int const_string_holder::compareText_(const const_string_holder* a, const const_string_holder* b)
{
    // Bytes compare as unsigned; a text that is a prefix of the other is the smaller one. The whole length
    // counts, embedded zero bytes included.
    uint32_t common = std::min(a->m_size, b->m_size);
    int result = common == 0 ? 0 : std::memcmp(a->c_str(), b->c_str(), common);
    if (result != 0)
    {
        return result;
    }
    return a->m_size < b->m_size ? -1 : (a->m_size > b->m_size ? 1 : 0);
}

bool const_string_holder::equalTexts_(const_string_holder* a, const_string_holder* b)
{
    if (compareText_(a, b) != 0)
    {
        return false;
    }
    unify_(a, b);
    return true;
}

bool const_string_holder::less(const_string_holder* a, const_string_holder* b)
{
    if (a->m_hash != b->m_hash)
    {
        return a->m_hash < b->m_hash;
    }
    if (a->m_owner == b->m_owner)
    {
        return false;
    }
    int result = compareText_(a, b);
    if (result != 0)
    {
        return result < 0;
    }
    unify_(a, b);
    return false;
}

void const_string_holder::unify_(const_string_holder* a, const_string_holder* b)
{
    const_string_holder* ownerA = a->m_owner;
    const_string_holder* ownerB = b->m_owner;
    // The group whose owner lives longer keeps its owner, so no holder is left owned by storage that is
    // freed before it; between owners of one lifetime the one with more references keeps.
    if (ownerA->m_lifetime != ownerB->m_lifetime)
    {
        if (ownerA->m_lifetime > ownerB->m_lifetime)
        {
            join_(b, a);
        }
        else
        {
            join_(a, b);
        }
        return;
    }
    if (ownerA->m_count > ownerB->m_count)
    {
        join_(b, a);
    }
    else
    {
        join_(a, b);
    }
}

void const_string_holder::giveUpText_()
{
    m_text = nullptr;
    releaseString();
}

void const_string_holder::join_(const_string_holder* y, const_string_holder* k)
{
    const_string_holder* keeper = k->m_owner;
    const_string_holder* root = y->m_owner;

    // The references of Y's group move to K's owner before Y's owner gives its text up, so the text the
    // group uses is never a freed one.
    const_string_holder* chainHead = y;
    if (y->isLinked())
    {
        // Move every other member of the root's chain to the keeper.
        for (int direction = 0; direction != 2; ++direction)
        {
            const_string_holder* member = direction == 0 ? root->m_prev : root->m_next;
            while (member != nullptr)
            {
                const_string_holder* following = direction == 0 ? member->m_prev : member->m_next;
                member->m_owner->m_count -= member->m_count;
                member->m_owner = keeper;
                keeper->m_count += member->m_count;
                member = following;
            }
        }
        root->giveUpText_();
        // What is left on the root are the doubled references of its own values.
        if (root->m_count != 0)
        {
            root->m_count /= 2;
            root->m_owner = keeper;
            keeper->m_count += root->m_count;
        }
        else
        {
            // No value refers to the root itself any more: it leaves the chain and goes back to its pool.
            if (chainHead == root)
            {
                chainHead = root->m_prev != nullptr ? root->m_prev : root->m_next;
            }
            root->destroyString();
        }
    }
    else
    {
        root->giveUpText_();
        y->m_owner = keeper;
        y->m_count /= 2;
        keeper->m_count += y->m_count;
    }

    if (chainHead == nullptr)
    {
        return;
    }

    // Splice Y's chain in immediately before K.
    const_string_holder* first = chainHead;
    while (first->m_prev != nullptr)
    {
        first = first->m_prev;
    }
    const_string_holder* last = chainHead;
    while (last->m_next != nullptr)
    {
        last = last->m_next;
    }
    const_string_holder* before = k->m_prev;
    first->m_prev = before;
    if (before != nullptr)
    {
        before->m_next = first;
    }
    last->m_next = k;
    k->m_prev = last;
}

void const_string_holder::unlink_()
{
    if (m_prev != nullptr)
    {
        m_prev->m_next = m_next;
    }
    if (m_next != nullptr)
    {
        m_next->m_prev = m_prev;
    }
    m_prev = nullptr;
    m_next = nullptr;
}

const const_string& const_string::none()
{
    static const const_string value(detail::none_holder);
    return value;
}
} // namespace Tolvex
