#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace Tolvex
{
// The shared record behind every const_string. Holders that were found equal in a comparison form one
// group (a doubly linked chain) whose owner's text they all use.
//
// Counting: a value that refers to holder H holds one reference on H and one on H's owner.
class const_string_holder
{
public:
    // How long a holder's storage lives, so that a group is always owned by the holder that lives longest:
    // the process-wide empty text is never freed, the string service's holders live until late in
    // shutdown, and holders of other services (script strings) go earlier.
    enum Lifetime : uint8_t
    {
        LifetimeService = 0,
        LifetimeKernel = 1,
        LifetimeProcess = 2
    };

    const_string_holder(const const_string_holder&) = delete;
    const_string_holder& operator=(const const_string_holder&) = delete;

    const char* c_str() const { return m_owner->m_text; }
    uint32_t size() const { return m_size; }
    uint32_t hash() const { return m_hash; }
    uint32_t getCount() const { return m_count; }
    const_string_holder* getOwner() const { return m_owner; }
    bool isLinked() const { return m_prev != nullptr || m_next != nullptr; }
    bool hasText() const { return m_text != nullptr; }

    // The hash of a text: 5381, then times 33 plus each byte taken as a signed value, over every byte.
    static uint32_t hashText(const char* text, size_t size);

    void incref() { ++m_count; }
    void decref()
    {
        if (--m_count == 0)
        {
            m_text = nullptr;
            destroyString();
        }
    }

    // Equality of the values on two holders; equal groups are unified. One group, or two hashes, decide
    // without looking at the texts.
    static bool equal(const_string_holder* a, const_string_holder* b)
    {
        if (a->m_owner == b->m_owner)
        {
            return true;
        }
        if (a->m_hash != b->m_hash)
        {
            return false;
        }
        return equalTexts_(a, b);
    }
    // Hash first, then text; equal groups are unified.
    static bool less(const_string_holder* a, const_string_holder* b);

protected:
    constexpr explicit const_string_holder(Lifetime lifetime) : m_lifetime(lifetime) {}
    // A holder of the empty text from the start, made at compile time (the process-wide empty text). It
    // holds the two references of a value that lasts as long as the process, so its count never reaches
    // zero and it never gives its text up.
    struct EmptyText
    {
    };
    constexpr const_string_holder(Lifetime lifetime, EmptyText)
        : m_count(2), m_text(""), m_hash(5381), m_lifetime(lifetime)
    {
    }
    ~const_string_holder() { unlink_(); }

    void setup(const char* text, size_t size);

    // Frees this holder's own text storage: called when the holder gives its text up.
    virtual void releaseString() = 0;
    // Disposes of the holder: called when its count reaches zero.
    virtual void destroyString() = 0;

private:
    static int compareText_(const const_string_holder* a, const const_string_holder* b);
    // Two groups of one hash: compares their texts and unifies them when they are equal.
    static bool equalTexts_(const_string_holder* a, const_string_holder* b);
    static void unify_(const_string_holder* a, const_string_holder* b);
    static void join_(const_string_holder* y, const_string_holder* k);
    void giveUpText_();
    void unlink_();

    const_string_holder* m_prev = nullptr;
    const_string_holder* m_next = nullptr;
    uint32_t m_count = 0;
    const char* m_text = nullptr;
    uint32_t m_hash = 0;
    uint32_t m_size = 0;
    const_string_holder* m_owner = this;
    Lifetime m_lifetime;
};

namespace detail
{
// The holder of the process-wide empty text, which every value made empty refers to: made at compile
// time and never destroyed, so that values may be made and released by any static initialiser and
// destructor.
extern const_string_holder* const none_holder;
} // namespace detail

// The immutable shared string of every name in the engine: one pointer to a holder.
class const_string
{
public:
    const_string() : m_holder(detail::none_holder) { addref_(); }
    explicit const_string(const_string_holder* holder) : m_holder(holder) { addref_(); }
    const_string(const const_string& other) : m_holder(other.m_holder) { addref_(); }
    // A move hands the holder and its references over; the moved-from value is left empty.
    const_string(const_string&& other) noexcept : m_holder(other.m_holder)
    {
        other.m_holder = detail::none_holder;
        other.addref_();
    }
    ~const_string() { release_(m_holder); }

    const_string& operator=(const const_string& other)
    {
        if (*this == other)
        {
            return *this;
        }
        const_string_holder* old = m_holder;
        m_holder = other.m_holder->getOwner();
        addref_();
        release_(old);
        return *this;
    }
    // Swaps the two holders: no reference count changes, the moved-from value keeps the old text until
    // it goes.
    const_string& operator=(const_string&& other) noexcept
    {
        const_string_holder* holder = m_holder;
        m_holder = other.m_holder;
        other.m_holder = holder;
        return *this;
    }

    static const const_string& none();

    const char* c_str() const { return m_holder->c_str(); }
    size_t size() const { return m_holder->size(); }
    bool empty() const { return m_holder->size() == 0; }
    uint32_t hash() const { return m_holder->hash(); }
    const_string_holder* holder() const { return m_holder; }

    friend bool operator==(const const_string& a, const const_string& b)
    {
        return const_string_holder::equal(a.m_holder, b.m_holder);
    }
    friend bool operator!=(const const_string& a, const const_string& b) { return !(a == b); }
    friend bool operator<(const const_string& a, const const_string& b)
    {
        return const_string_holder::less(a.m_holder, b.m_holder);
    }

    // Comparison with a plain zero-terminated text; no holder changes.
    friend bool operator==(const const_string& a, const char* text)
    {
        size_t length = std::strlen(text);
        return a.size() == length && std::memcmp(a.c_str(), text, length) == 0;
    }
    friend bool operator==(const char* text, const const_string& a) { return a == text; }
    friend bool operator!=(const const_string& a, const char* text) { return !(a == text); }
    friend bool operator!=(const char* text, const const_string& a) { return !(a == text); }

private:
    void addref_()
    {
        m_holder->incref();
        m_holder->getOwner()->incref();
    }
    static void release_(const_string_holder* holder)
    {
        holder->getOwner()->decref();
        holder->decref();
    }

    const_string_holder* m_holder;
};
} // namespace Tolvex

template <> struct std::hash<Tolvex::const_string>
{
    size_t operator()(const Tolvex::const_string& value) const noexcept { return value.hash(); }
};
