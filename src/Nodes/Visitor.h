#pragma once

namespace Ostrel
{
// What a visitor is: a polymorphic base that a visited object casts to the typed visitor it answers.
class Visitor
{
public:
    Visitor() = default;
    Visitor(const Visitor&) = delete;
    Visitor& operator=(const Visitor&) = delete;
    virtual ~Visitor() = default;
};

// The typed visit of objects of T; a visitor derives from `Visitor` and from one of these per type it
// takes.
template <class T> class ConcreteVisitor
{
public:
    virtual void accept(T* visited) = 0;

protected:
    ~ConcreteVisitor() = default;
};

// An object that hands itself to the typed visit it matches.
class Visitable
{
public:
    virtual void visit(Visitor* visitor) = 0;

protected:
    ~Visitable() = default;
};
} // namespace Ostrel
