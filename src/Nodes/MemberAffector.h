#pragma once

#include "Nodes/Affector.h"
#include "Nodes/ValueInterpolator.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace Ostrel
{
// The setter of a value of type T declared by the class B: small arithmetic values by value, the others
// by reference.
template <class B, class T>
using MemberSetter = void (B::*)(std::conditional_t<std::is_arithmetic_v<T>, T, const T&>);

// An affector that drives one property of its target through a setter of the target's class (or of the
// base class that declares it, so the call reaches the setter through the target's own conversion to
// that base). Its completion tells the callback the target's script object, the id and True.
template <class C, class M> class MemeberAffector : public Affector
{
public:
    void setTarget(C* object, M method)
    {
        m_object = object;
        m_method = method;
    }
    C* getTarget() const { return m_object; }

    void complete() override
    {
        if (std::exchange(m_ended, true))
        {
            return;
        }
        call_(m_object, true);
    }

protected:
    template <class T> void set_(const T& value) const { std::invoke(m_method, m_object, value); }

    C* m_object = nullptr;
    M m_method = nullptr;
    // Its callback has heard how it ended (completed or stopped): it ends once. A script may stop it while
    // it is still in its node's list; it then leaves at its next step without touching the target.
    bool m_ended = false;
};

// A member affector whose value comes from a stepped value V over T (an interpolator or an accumulator):
// each step writes the value through the setter, and the affector finishes with V.
template <class C, class M, class T, class V> class MemberAffectorStepped : public MemeberAffector<C, M>
{
public:
    // The target and setter, then V's start with its own arguments.
    template <class... A> void start(C* object, M method, A&&... args)
    {
        this->setTarget(object, method);
        m_value.start(std::forward<A>(args)...);
    }

    bool affect(float timing) override
    {
        if (this->m_ended)
        {
            return true;
        }
        T value = Detail::zeroValue<T>();
        const bool finished = m_value.update(timing, value);
        this->set_(value);
        return finished;
    }

    // The target keeps the value of the last step; the callback hears False.
    void stop() override
    {
        if (std::exchange(this->m_ended, true))
        {
            return;
        }
        m_value.stop();
        this->call_(this->m_object, false);
    }

protected:
    V m_value;
};

// Over an interpolator of kind I, which finishes at its end value.
template <class C, class M, class T, class I>
class MemberAffectorInterpolate : public MemberAffectorStepped<C, M, T, I>
{
public:
    const I& getInterpolator() const { return this->m_value; }
};

// Over a value accumulator, which runs until it is stopped.
template <class C, class M, class T, class A>
class MemberAffectorAccumulate : public MemberAffectorStepped<C, M, T, A>
{
public:
    const A& getAccumulator() const { return this->m_value; }
};

// The affectors the tweens are made of, over a target class C, a value type T and the class B that
// declares the setter; each is given out by a pool of four objects per block (`FactoryPool<…, 4>`) that
// belongs to whoever starts them.
template <class C, class T, class B = C>
class MemberAffectorInterpolateLinear final
    : public MemberAffectorInterpolate<C, MemberSetter<B, T>, T, ValueInterpolatorLinear<T>>
{
};

template <class C, class T, class B = C>
class MemberAffectorInterpolateQuadratic final
    : public MemberAffectorInterpolate<C, MemberSetter<B, T>, T, ValueInterpolatorQuadratic<T>>
{
};

template <class C, class T, class B = C>
class MemberAffectorInterpolateQuadraticBezier final
    : public MemberAffectorInterpolate<C, MemberSetter<B, T>, T, ValueInterpolatorQuadraticBezier<T>>
{
};

template <class C, class T, class B = C>
class MemberAffectorInterpolateCubicBezier final
    : public MemberAffectorInterpolate<C, MemberSetter<B, T>, T, ValueInterpolatorCubicBezier<T>>
{
};

template <class C, class T, class B = C>
class MemberAffectorAccumulateLinear final
    : public MemberAffectorAccumulate<C, MemberSetter<B, T>, T, ValueAccumulateLinear<T>>
{
};
} // namespace Ostrel
