#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Tolvex
{
// Kinds of the links of a slug list.
enum intrusive_slug_kind : uint32_t
{
    slug_element = 0,
    slug_head = 1,
    slug_placeholder = 2
};

// One link of a circular intrusive list: the next link, the address of the previous link's next field
// and the kind. An unlinked link has both pointers null.
class intrusive_slug_link
{
public:
    explicit intrusive_slug_link(uint32_t kind) : m_kind(kind) {}
    intrusive_slug_link(const intrusive_slug_link&) = delete;
    intrusive_slug_link& operator=(const intrusive_slug_link&) = delete;

    bool is_linked() const { return m_next != nullptr; }
    bool is_placeholder() const { return m_kind == slug_placeholder; }
    uint32_t kind() const { return m_kind; }

    intrusive_slug_link* next_link() const { return m_next; }

    // Takes the link out of its list; nothing when it is not linked.
    void unlink()
    {
        if (m_next == nullptr)
        {
            return;
        }
        *m_prev = m_next;
        m_next->m_prev = m_prev;
        m_next = nullptr;
        m_prev = nullptr;
    }

    // Links this (unlinked) link directly in front of `position`.
    void link_before(intrusive_slug_link* position)
    {
        m_next = position;
        m_prev = position->m_prev;
        *m_prev = this;
        position->m_prev = &m_next;
    }

    // Links this (unlinked) link directly behind `position`.
    void link_after(intrusive_slug_link* position) { link_before(position->m_next); }

    // The first link behind this one that is not a placeholder (the head when only placeholders follow).
    intrusive_slug_link* next_real() const
    {
        intrusive_slug_link* link = m_next;
        while (link->m_kind == slug_placeholder)
        {
            link = link->m_next;
        }
        return link;
    }

    // Moves this (linked) link from directly in front of `link` to directly behind it, and answers the
    // link that now follows it.
    intrusive_slug_link* hop_over(intrusive_slug_link* link)
    {
        intrusive_slug_link** before = m_prev;
        intrusive_slug_link* after = link->m_next;
        *before = link;
        link->m_prev = before;
        link->m_next = this;
        m_prev = &link->m_next;
        m_next = after;
        after->m_prev = &m_next;
        return after;
    }

protected:
    ~intrusive_slug_link() = default;

    void make_head_()
    {
        m_next = this;
        m_prev = &m_next;
    }

private:
    intrusive_slug_link* m_next = nullptr;
    intrusive_slug_link** m_prev = nullptr;
    uint32_t m_kind;
};

// Base of an element of a slug list of T (T derives from it). An element is in one list at a time.
template <class T> class intrusive_slug_linked : public intrusive_slug_link
{
public:
    intrusive_slug_linked() : intrusive_slug_link(slug_element) {}

    // Leaves the list the element is in.
    ~intrusive_slug_linked() { unlink(); }

    static T* owner(intrusive_slug_link* link)
    {
        return static_cast<T*>(static_cast<intrusive_slug_linked*>(link));
    }
    intrusive_slug_link* slug_link() { return this; }
};

// A placeholder kept in a list while a walk calls out, so that the list may change during a visit.
class intrusive_slug_placeholder final : public intrusive_slug_link
{
public:
    intrusive_slug_placeholder() : intrusive_slug_link(slug_placeholder) {}
    ~intrusive_slug_placeholder() { unlink(); }
};

// An ordered circular list of elements of T, linked through their intrusive_slug_linked<T> base. Every
// emptiness test, plain search and walk skips placeholders. The list owns nothing: destroying it only
// unlinks what is still in it.
template <class T> class intrusive_slug_list
{
    using linked = intrusive_slug_linked<T>;

    class head final : public intrusive_slug_link
    {
    public:
        head() : intrusive_slug_link(slug_head) { make_head_(); }
        ~head() = default;
    };

public:
    intrusive_slug_list() = default;
    intrusive_slug_list(const intrusive_slug_list&) = delete;
    intrusive_slug_list& operator=(const intrusive_slug_list&) = delete;

    ~intrusive_slug_list()
    {
        // Elements and placeholders alike leave the list; the head stays consistent until the end.
        while (m_head.next_link() != &m_head)
        {
            m_head.next_link()->unlink();
        }
    }

    bool empty() const { return m_head.next_real() == &m_head; }

    size_t size() const
    {
        size_t count = 0;
        for (const intrusive_slug_link* link = m_head.next_real(); link != &m_head; link = link->next_real())
        {
            ++count;
        }
        return count;
    }

    // The first element, or null.
    T* front() const { return element_(m_head.next_real()); }
    // The list's own link: a walk that follows raw links ends where it meets it.
    const intrusive_slug_link* end_link() const { return &m_head; }
    // The element behind `element`, or null after the last one.
    T* next(T* element) const { return element_(static_cast<linked*>(element)->next_real()); }

    bool contains(const T* element) const
    {
        const intrusive_slug_link* wanted = static_cast<const linked*>(element);
        for (const intrusive_slug_link* link = m_head.next_link(); link != &m_head; link = link->next_link())
        {
            if (link == wanted)
            {
                return true;
            }
        }
        return false;
    }

    // Links the (unlinked) element at the end.
    void push_back(T* element) { static_cast<linked*>(element)->link_before(&m_head); }
    // Links the (unlinked) element in front of the first element.
    void push_front(T* element) { static_cast<linked*>(element)->link_before(m_head.next_real()); }
    // Links the (unlinked) element directly in front of `position`; a null position is the end.
    void insert(T* position, T* element)
    {
        intrusive_slug_link* at = &m_head;
        if (position != nullptr)
        {
            at = static_cast<linked*>(position);
        }
        static_cast<linked*>(element)->link_before(at);
    }
    static void erase(T* element) { static_cast<linked*>(element)->unlink(); }

    // Unlinks every element; placeholders of running walks stay, so those walks end normally.
    void clear()
    {
        intrusive_slug_link* link = m_head.next_link();
        while (link != &m_head)
        {
            intrusive_slug_link* following = link->next_link();
            if (!link->is_placeholder())
            {
                link->unlink();
            }
            link = following;
        }
    }

    // Plain walk: calls `visit` with every element in order. The visit must not change the list.
    template <class F> void foreach (F&& visit) const
    {
        for (intrusive_slug_link* link = m_head.next_real(); link != &m_head; link = link->next_real())
        {
            visit(linked::owner(link));
        }
    }

    // The first element for which `test` answers true, or null (plain walk).
    template <class F> T* find_if(F&& test) const
    {
        for (intrusive_slug_link* link = m_head.next_real(); link != &m_head; link = link->next_real())
        {
            T* element = linked::owner(link);
            if (test(element))
            {
                return element;
            }
        }
        return nullptr;
    }

    // Walk that calls out: a placeholder goes in front of the first element, and the first element behind
    // the placeholder is visited until only the head follows it. After a visit whose element is still in
    // the list, the placeholder moves directly behind the first element that now follows it (normally
    // the one just visited); after a visit whose element left the list, it stays, so the element that
    // followed is visited next. The visited element is never touched after its visit (the visit may
    // have destroyed it): only its address is compared. A visit that answers a bool tells whether it
    // took the element out of the list, which spares the search for it.
    template <class F> void foreach_slug(F&& visit) { walk_slug_<false>(visit); }

    // The same walk, but the visit answers whether the walk goes on: false ends it at once, without
    // touching the list again (the visit may have destroyed the list; its placeholder left with it).
    template <class F> void foreach_slug_while(F&& visit) { walk_slug_<true>(visit); }

private:
    template <bool Stoppable, class F> void walk_slug_(F& visit)
    {
        if (m_head.next_link() == &m_head)
        {
            return;
        }
        intrusive_slug_placeholder slug;
        slug.link_before(m_head.next_real());
        intrusive_slug_link* link = slug.next_link();
        for (;;)
        {
            while (link->is_placeholder())
            {
                link = link->next_link();
            }
            if (link == &m_head)
            {
                break;
            }
            bool left = false;
            if constexpr (Stoppable)
            {
                if (!visit(linked::owner(link)))
                {
                    return;
                }
            }
            else if constexpr (std::is_same_v<decltype(visit(linked::owner(link))), bool>)
            {
                left = visit(linked::owner(link));
            }
            else
            {
                visit(linked::owner(link));
            }
            if (!left && slug.next_link() == link)
            {
                // The usual case: the element is still right behind the placeholder.
                link = slug.hop_over(link);
                continue;
            }
            if (left || !contains_link_(link))
            {
                link = slug.next_link();
                continue;
            }
            intrusive_slug_link* after = slug.next_real();
            if (after == &m_head)
            {
                break;
            }
            slug.unlink();
            slug.link_after(after);
            link = slug.next_link();
        }
    }

    T* element_(intrusive_slug_link* link) const { return link != &m_head ? linked::owner(link) : nullptr; }

    bool contains_link_(const intrusive_slug_link* wanted) const
    {
        for (const intrusive_slug_link* link = m_head.next_link(); link != &m_head; link = link->next_link())
        {
            if (link == wanted)
            {
                return true;
            }
        }
        return false;
    }

    head m_head;
};
} // namespace Tolvex
