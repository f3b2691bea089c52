/*
 * Carries typed notifications to observers whose argument types the service does not know. The
 * sender packs its arguments into a visitor and gives it to the service with an id. The service
 * shows the visitor the observers of that id as plain Observer pointers, and the visitor casts
 * each to the type that takes its arguments and calls it. GeneratorObserverMethod lets a member
 * function serve as such an observer.
 */
#pragma once

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// Notification ids of the system.
enum NotificationId : unsigned
{
    NOTIFY_CHANGE_WINDOW_RESOLUTION = 1, // bool fullscreen, Resolution current window resolution
    NOTIFY_RESOURCE_RELEASE = 3          // ResourceReference* the resource
};

// Polymorphic so that a visitor can dynamic_cast it and the service can delete a concrete observer
// through this base.
class Observer
{
public:
    virtual ~Observer() = default;
};

template <class A> class Observer1 : public Observer
{
public:
    virtual void notify(A a) = 0;
};

template <class A, class B> class Observer2 : public Observer
{
public:
    virtual void notify(A a, B b) = 0;
};

template <class T, class M, class A, class B> class ObserverMethod2 : public Observer2<A, B>
{
public:
    ObserverMethod2(T* target, M method) : m_target(target), m_method(method) {}

    void notify(A a, B b) override { (m_target->*m_method)(a, b); }

private:
    // Not owned: the target must outlive every delivery that can reach this observer.
    T* m_target;
    M m_method;
};

// Declared without a body, so a method pointer whose shape has no specialisation fails to compile.
template <class M> class GeneratorObserverMethod;

// An observer on a member function `void T::method(A, B)`.
template <class T, class A, class B>
class GeneratorObserverMethod<void (T::*)(A, B)> : public ObserverMethod2<T, void (T::*)(A, B), A, B>
{
public:
    GeneratorObserverMethod(T* target, void (T::*method)(A, B))
        : ObserverMethod2<T, void (T::*)(A, B), A, B>(target, method)
    {
    }
};

class VisitorObserver
{
public:
    virtual bool visit(Observer* observer) = 0;

protected:
    ~VisitorObserver() = default;
};

template <class A> class VisitorObserverCall1 final : public VisitorObserver
{
public:
    explicit VisitorObserverCall1(A a) : m_a(a) {}

    bool visit(Observer* observer) override
    {
        auto* typed = dynamic_cast<Observer1<A>*>(observer);
        if (typed == nullptr)
        {
            return false;
        }
        typed->notify(m_a);
        return true;
    }

private:
    A m_a;
};

template <class A, class B> class VisitorObserverCall2 final : public VisitorObserver
{
public:
    VisitorObserverCall2(A a, B b) : m_a(a), m_b(b) {}

    bool visit(Observer* observer) override
    {
        // The template arguments must match exactly: a visitor for <bool, unsigned> answers false
        // for an Observer2<bool, int> and does not call it, as no conversion is tried.
        auto* typed = dynamic_cast<Observer2<A, B>*>(observer);
        if (typed == nullptr)
        {
            return false;
        }
        typed->notify(m_a, m_b);
        return true;
    }

private:
    A m_a;
    B m_b;
};

class NotificationServiceInterface : public ServiceInterface
{
public:
    // The observer must come from new, since removal deletes it.
    virtual void addObserver(unsigned id, Observer* observer) = 0;
    // Destroys the observer and removes it. During a delivery of the same id the removal waits until the
    // delivery has walked its list.
    virtual void removeObserver(unsigned id, Observer* observer) = 0;
    virtual void notify(unsigned id, VisitorObserver& visitor) = 0;

protected:
    ~NotificationServiceInterface() = default;
};

OSTREL_SERVICE_KEY(NotificationServiceInterface, "NotificationService");

bool createNotificationService(NotificationServiceInterface** out);
void destroyNotificationService(NotificationServiceInterface* service);
} // namespace Ostrel
