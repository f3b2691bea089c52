#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

#include <cstdint>

namespace Ostrel
{
using Tolvex::const_string;

class Factorable;

// Makes the objects of one prototype (or of every prototype of a category, when registered with an
// empty prototype name).
class PrototypeGeneratorInterface
{
public:
    // A new object, or null.
    virtual Factorable* generate(const const_string& category, const const_string& prototype) = 0;
    // Objects made by this generator that are still alive.
    virtual uint32_t count() const = 0;
    // The generator disposes of itself.
    virtual void destroy() = 0;

protected:
    ~PrototypeGeneratorInterface() = default;
};

class VisitorPrototypeGenerator
{
public:
    virtual void visit(const const_string& category, const const_string& prototype,
                       PrototypeGeneratorInterface* generator) = 0;

protected:
    ~VisitorPrototypeGenerator() = default;
};

// The registry of generators by category and prototype name, registered as "PrototypeService". It owns
// every generator it is given and destroys them with itself.
class PrototypeServiceInterface : public ServiceInterface
{
public:
    // A pair registered before gets the new generator.
    virtual bool addPrototype(const const_string& category, const const_string& prototype,
                              PrototypeGeneratorInterface* generator) = 0;
    // The generator of the pair, else the one registered for the category with an empty name.
    virtual bool hasPrototype(const const_string& category, const const_string& prototype,
                              PrototypeGeneratorInterface** generator) const = 0;
    virtual Factorable* generatePrototype(const const_string& category, const const_string& prototype) = 0;
    // Every entry in table order.
    virtual void visitGenerators(VisitorPrototypeGenerator* visitor) const = 0;

protected:
    ~PrototypeServiceInterface() = default;
};

OSTREL_SERVICE_KEY(PrototypeServiceInterface, "PrototypeService");

bool createPrototypeManager(PrototypeServiceInterface** out);
void destroyPrototypeManager(PrototypeServiceInterface* service);
} // namespace Ostrel
