#pragma once

#include "Nodes/Node.h"
#include "Nodes/NodeWeak.h"

#include <cstdint>

namespace Ostrel
{
// The node a script class drives: its life cycle raises the handlers of its own script object
// ("onCompile", "onPreparation", "onActivate", "onPreparationDeactivate", "onDeactivate", "onRelease",
// "onDestroy"), each called with no arguments and expected to answer None, and only when the script
// class defines it. It remembers the prototype it was made from.
class Entity : public Node
{
public:
    Entity();
    ~Entity();

    // Entities alive in the process.
    static uint32_t getLiveCount();

    void setPrototype(const const_string& prototype) { m_prototype = prototype; }
    const const_string& getPrototype() const { return m_prototype; }

    // Raises "onCreate"; the script service calls it once the entity keeps its script object. A handler
    // that destroys the entity parks it with the homeless nodes.
    void onCreate();

    // Called when a script instantiates the entity's class itself: the entity waits under the node
    // service's holder of homeless nodes, which frees it unless a script attaches it elsewhere first.
    void parkScriptMade();
    // The script service made the entity for a caller who keeps it: it leaves the holder again, unless
    // it has been attached elsewhere meanwhile.
    void unparkScriptMade();

protected:
    // Inside one of its own passes the entity is parked (the node's destroy) and "onDestroy" waits for
    // the real destruction; otherwise "onDestroy", then the node's destroy. A destroy while that runs
    // changes nothing.
    bool _destroy() override;
    // "onPreparation", then the node's activation.
    bool _activate() override;
    // The node's, then "onActivate".
    void _afterActivate() override;
    // The node's (affectors stopped, global handlers removed), then "onPreparationDeactivate".
    void _deactivate() override;
    // The node's, then "onDeactivate".
    void _afterDeactivate() override;
    // Binds the life-cycle handlers and "onCreate" from the script object's attributes.
    void _embedding(PyObject* embed) override;
    // "onCompile"; always succeeds.
    bool _compile() override;
    // "onRelease".
    void _release() override;

    // Raises the event with no arguments when it has a handler; the handler must answer None.
    void raise_(int32_t event);

private:
    const_string m_prototype;
    // The holder the entity was parked under when its script class was called.
    NodeWeak m_scriptMadeHolder;
    // Set while the entity's own destruction runs its handlers and takes it down.
    bool m_destroying = false;
};
} // namespace Ostrel
