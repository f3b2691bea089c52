/*
 * Gives resources their default behaviour: loading, validity and conversion report success, and
 * the reference count drives `compile` and `release`. The service provider is optional here;
 * without one a resource still releases, but it notifies nobody and gets no script object.
 */
#include "Resources/ResourceReference.h"

#include "Kernel/Core/Notification.h"
#include "Script/ScriptServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"

namespace Ostrel
{
void ResourceReference::setCategory(const const_string& category)
{
    setIfDifferent(m_category, category);
}

void ResourceReference::setGroup(const const_string& group)
{
    setIfDifferent(m_group, group);
}

bool ResourceReference::_loader(const Varnex::Metadata*)
{
    return true;
}

bool ResourceReference::_isValid()
{
    return true;
}

bool ResourceReference::_convert()
{
    return true;
}

bool ResourceReference::_incrementZero()
{
    return this->compile();
}

void ResourceReference::_decrementZero()
{
    // Runs ahead of the provider checks, so releasing never depends on a service, and observers
    // are told only after `release` has returned.
    this->release();
    if (m_serviceProvider == nullptr)
    {
        return;
    }
    NotificationServiceInterface* notification = getService<NotificationServiceInterface>(m_serviceProvider);
    if (notification == nullptr)
    {
        return;
    }
    VisitorObserverCall1<ResourceReference*> visitor(this);
    notification->notify(NOTIFY_RESOURCE_RELEASE, visitor);
}

PyObject* ResourceReference::_embedded()
{
    if (m_serviceProvider == nullptr)
    {
        return nullptr;
    }
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script == nullptr)
    {
        return nullptr;
    }
    return script->wrap(this->getType(), this);
}
} // namespace Ostrel
