#pragma once

#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/IntrusiveSlugList.h"
#include "Script/ScriptHolders.h"

#include <cstdint>

struct _object;
using PyObject = _object;

namespace Ostrel
{
class Scriptable;
class ServiceProviderInterface;

// Something that changes a node over time, run by the node's `Affectorable` list from `addAffector`
// until it finishes (`affect` answers true, then `complete`) or is stopped (`stop`); it is destroyed
// right after either. The script callback given at its start learns the outcome.
class Affector : public Factorable, public Tolvex::intrusive_slug_linked<Affector>
{
public:
    Affector() = default;
    // Empties the script objects made around it, drops the callback reference and leaves the list.
    virtual ~Affector();

    // Keeps the provider, the callback (taking a reference) and the type.
    void initialize(ServiceProviderInterface* provider, PyObject* callback, uint32_t type);

    void setId(uint32_t id) { m_id = id; }
    uint32_t getId() const { return m_id; }
    uint32_t getAffectorType() const { return m_type; }
    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }

    // Steps the affector by the frame's time step (milliseconds); true when it has finished.
    virtual bool affect(float timing) = 0;
    virtual void complete() = 0;
    virtual void stop() = 0;

    // The script objects made around the affector, emptied when it dies.
    ScriptHolders& getScriptHolders() { return m_scriptHolders; }

protected:
    // While the affector is being stepped a destroy only marks it: the step may run script code that
    // stops it (a deactivation, a stop of its type), and the walk that steps it hands it back to its
    // factory once the step is over.
    bool _destroy() override;

    // Calls the callback, unless it is missing or None, with "(OiO)": the target's script object, the id
    // and the end flag. The result is dropped; a script error is printed and cleared.
    void call_(PyObject* target, bool end);
    // The same with the target's own script object (None when it has none), asked for only when there is
    // a callback to call.
    void call_(Scriptable* target, bool end);
    // The callback given at the start (null before it).
    PyObject* getCallback() const { return m_callback; }

private:
    friend class Affectorable;

    ServiceProviderInterface* m_serviceProvider = nullptr;
    PyObject* m_callback = nullptr;
    uint32_t m_type = 0;
    uint32_t m_id = 0;
    // Steps running (a step's script code may step the node again) and whether a destroy waits for them.
    uint32_t m_steps = 0;
    bool m_destroyAsked = false;
    // It has left its list for good and is being stopped or completed: its callback may not add it again.
    bool m_ending = false;
    ScriptHolders m_scriptHolders;
};
} // namespace Ostrel
