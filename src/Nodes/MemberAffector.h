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

    void complete() override { call_(m_object, true); }

protected:
    template <class T> void set_(const T& value) const { std::invoke(m_method, m_object, value); }

    C* m_object = nullptr;
    M m_method = nullptr;
};

// A member affector whose value comes from an interpolator of kind I over T: each step writes the
// interpolated value through the setter, and the affector finishes with the interpolator.
template <class C, class M, class T, class I> class MemberAffectorInterpolate : public MemeberAffector<C, M>
{
public:
    // The target and setter, then the interpolator's start with the kind's own arguments.
    template <class... A> void start(C* object, M method, A&&... args)
    {
        this->setTarget(object, method);
        m_interpolator.start(std::forward<A>(args)...);
    }

    bool affect(float timing) override
    {
        T value = Detail::zeroValue<T>();
        const bool finished = m_interpolator.update(timing, value);
        this->set_(value);
        return finished;
    }

    // The target keeps the value of the last step; the callback hears False.
    void stop() override
    {
        m_interpolator.stop();
        this->call_(this->m_object, false);
    }

    const I& getInterpolator() const { return m_interpolator; }

protected:
    I m_interpolator;
};

// The same over a value accumulator, which runs until it is stopped.
template <class C, class M, class T, class A> class MemberAffectorAccumulate : public MemeberAffector<C, M>
{
public:
    template <class... R> void start(C* object, M method, R&&... args)
    {
        this->setTarget(object, method);
        m_accumulator.start(std::forward<R>(args)...);
    }

    bool affect(float timing) override
    {
        T value = Detail::zeroValue<T>();
        const bool finished = m_accumulator.update(timing, value);
        this->set_(value);
        return finished;
    }

    void stop() override
    {
        m_accumulator.stop();
        this->call_(this->m_object, false);
    }

    const A& getAccumulator() const { return m_accumulator; }

protected:
    A m_accumulator;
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
