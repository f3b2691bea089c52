#pragma once

#include "Kernel/Core/Factorable.h"

namespace Ostrel
{
class Factory;
class ServiceProviderInterface;

// Told once when its schedule's delay has run out, or when the schedule is removed before that. The
// manager owns the listener: destroy is called exactly once, when the schedule is dropped.
class ScheduleListener
{
public:
    virtual void onScheduleComplete(unsigned id) = 0;
    virtual void onScheduleStop(unsigned id) = 0;
    // The listener disposes of itself.
    virtual void destroy() = 0;

protected:
    ~ScheduleListener() = default;
};

// Delayed one-shot callbacks. Delays are given in seconds and kept in milliseconds; update takes the
// frame's time step in milliseconds. Listeners may call back into the manager from any callback.
class ScheduleManagerInterface : public Factorable
{
public:
    virtual void setServiceProvider(ServiceProviderInterface* provider) = 0;

    // Takes ownership of the listener; answers the new schedule's id (ids start at 1).
    virtual unsigned schedule(float delay, ScheduleListener* listener) = 0;
    virtual void remove(unsigned id) = 0;
    virtual void removeAll() = 0;
    virtual void freeze(unsigned id, bool freeze) = 0;
    virtual void freezeAll(bool freeze) = 0;
    virtual bool isFreeze(unsigned id) const = 0;
    // The time left, in seconds.
    virtual float time(unsigned id) const = 0;

    virtual void update(float current, float timing) = 0;

protected:
    ~ScheduleManagerInterface() = default;
};

// The factory that makes schedule managers, one allocation each. Its objects come back through
// Factorable::destroy; the caller deletes the factory once they all have.
Factory* createScheduleManagerFactory();

// A new manager from a factory made by createScheduleManagerFactory, with its service provider set.
ScheduleManagerInterface* createScheduleManager(Factory* factory, ServiceProviderInterface* provider);
} // namespace Ostrel
