#pragma once

#include "Kernel/Core/Factorable.h"

namespace Ostrel
{
class Factory;
class ServiceProviderInterface;

// Told every frame, or once per elapsed period, until it answers done or its timing is removed. The
// manager owns the listener: destroy is called exactly once, when the timing is dropped.
class TimingListener
{
public:
    // Answers true when the timing is done.
    virtual bool onTimingUpdate(unsigned id, float timing) = 0;
    // The timing was removed by a caller; destroy follows.
    virtual void onTimingStop(unsigned id) = 0;
    // The listener disposes of itself.
    virtual void destroy() = 0;

protected:
    ~TimingListener() = default;
};

// Per-frame and periodic callbacks. Periods are given in seconds and kept in milliseconds; update takes
// the frame's time step in milliseconds. Listeners may call back into the manager from any callback.
class TimingManagerInterface : public Factorable
{
public:
    virtual void setServiceProvider(ServiceProviderInterface* provider) = 0;

    // With `portion` the listener is called once per elapsed period with the period; otherwise once per
    // update with the step. A global timing survives removeAll(false). Takes ownership of the listener;
    // answers the new timing's id (ids start at 1).
    virtual unsigned timing(bool portion, bool global, float period, TimingListener* listener) = 0;
    virtual void remove(unsigned id) = 0;
    // With true every timing, with false every timing that is not global.
    virtual void removeAll(bool all) = 0;
    virtual void freeze(unsigned id, bool freeze) = 0;
    virtual void freezeAll(bool freeze) = 0;
    virtual bool isFreeze(unsigned id) const = 0;

    virtual void update(float current, float timing) = 0;

protected:
    ~TimingManagerInterface() = default;
};

// The factory that makes timing managers, one allocation each. Its objects come back through
// Factorable::destroy; the caller deletes the factory once they all have.
Factory* createTimingManagerFactory();

// A new manager from a factory made by createTimingManagerFactory, with its service provider set.
TimingManagerInterface* createTimingManager(Factory* factory, ServiceProviderInterface* provider);
} // namespace Ostrel
