#pragma once

#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/Identity.h"
#include "Kernel/Core/Loadable.h"
#include "Kernel/Core/Reference.h"
#include "Kernel/Core/Resource.h"
#include "Script/Scriptable.h"

namespace Ostrel
{
class ServiceProviderInterface;
class ResourceVisitor;

// The base of every resource. The first reference compiles it and the last one releases it (and tells
// the observers of notification id 3); the resource manager gives it its category (the pack it came
// from), its group (the data block of its file) and its name, then fills it from its record.
class ResourceReference : public Factorable,
                          public Resource,
                          public Identity,
                          public Reference,
                          public Loadable,
                          public Scriptable
{
public:
    ResourceReference() = default;

    void setServiceProvider(ServiceProviderInterface* provider) { m_serviceProvider = provider; }
    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }

    void setCategory(const const_string& category);
    const const_string& getCategory() const { return m_category; }

    void setGroup(const const_string& group);
    const const_string& getGroup() const { return m_group; }

    // Whether the resource's files exist and decode; nothing is compiled.
    bool isValid() { return this->_isValid(); }
    // Runs the file conversion the record asked for, after `_loader`.
    bool convert() { return this->_convert(); }

    // The hooks in their table order.
protected:
    virtual bool _isValid();

public:
    // Fills the resource from its record; the default keeps nothing.
    bool _loader(const Varnex::Metadata* meta) override;

protected:
    virtual bool _convert();

public:
    // Calls exactly one operation of the visitor: the typed visit of the class, or the generic one.
    virtual void accept(ResourceVisitor* visitor) = 0;

protected:
    // The first reference compiles; a resource that fails to compile gets no reference.
    bool _incrementZero() override;
    // The last reference releases and tells the observers of notification id 3.
    void _decrementZero() override;
    // A new script object of the class named by the type.
    PyObject* _embedded() override;

    // The destructor does not release: whoever destroys a resource gives its references back first.
    ~ResourceReference() = default;

    ServiceProviderInterface* m_serviceProvider = nullptr;

private:
    const_string m_category;
    const_string m_group;
};
} // namespace Ostrel
