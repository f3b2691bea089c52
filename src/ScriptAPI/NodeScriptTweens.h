#pragma once

// The tween proxies' affector pools and the three classes through which scripts run code over time: the
// script affector of `createAffector`, and the timing and schedule listeners of the player's managers.

#include "Kernel/Core/FactoryPool.h"
#include "Nodes/Affector.h"
#include "Nodes/NodeAffectors.h"
#include "Script/Sapline/SaplineScope.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "Services/ScheduleManagerInterface.h"
#include "Services/TimingManagerInterface.h"

#include <vector>

namespace Ostrel
{
// The pools the tweens take their affectors from, in the order of the tween kinds, and the factory of
// the script affectors. They belong to the holder of the node script functions; when the holder goes
// while affectors are still out (on nodes that outlive the node API), the pools stay until the last of
// them has come back, so that no affector hands itself back to a pool that is gone.
struct NodeScriptMethod::AffectorPools
{
    // A pool that tells its owner each time an object comes back.
    template <class A> class Pool final : public AffectorPool<A>
    {
    public:
        explicit Pool(AffectorPools& owner) : m_owner(owner) {}

    protected:
        void _destroyObject(Factorable* object) override
        {
            AffectorPool<A>::_destroyObject(object);
            // May delete the owner and this pool with it: nothing is touched after it.
            m_owner.returned_();
        }

    private:
        AffectorPools& m_owner;
    };

    class ScriptFactory final : public FactoryDefault<AffectorScript>
    {
    public:
        explicit ScriptFactory(AffectorPools& owner) : m_owner(owner) {}

    protected:
        void _destroyObject(Factorable* object) override;

    private:
        AffectorPools& m_owner;
    };

    AffectorPools() = default;
    AffectorPools(const AffectorPools&) = delete;
    AffectorPools& operator=(const AffectorPools&) = delete;

    // The affectors of every pool and the script affectors still out.
    uint32_t countLive() const;
    // Frees the script affectors that never reached a node (without the node API they can do nothing
    // more; their script objects are emptied, so that a callable that refers back to its own affector's
    // object is let go too), then deletes the pools now when nothing is out, else once the last affector
    // has come back.
    void release();

    // The script affectors made and not yet freed.
    void track(AffectorScript* affector) { m_scripts.push_back(affector); }
    void untrack(AffectorScript* affector);

    Pool<NodeAffectorAccumulateVec3> velocity{*this};
    Pool<NodeAffectorLinearVec3> linearVec3{*this};
    Pool<NodeAffectorQuadraticVec3> quadraticVec3{*this};
    Pool<NodeAffectorQuadraticBezierVec3> bezier2Vec3{*this};
    Pool<NodeAffectorCubicBezierVec3> bezier3Vec3{*this};
    Pool<NodeAffectorLinearFloat> linearFloat{*this};
    Pool<NodeAffectorQuadraticFloat> quadraticFloat{*this};
    Pool<NodeAffectorLinearColour> linearColour{*this};
    Pool<ShapeAffectorLinearVec4> linearVec4{*this};
    ScriptFactory scripts{*this};

private:
    void returned_();

    std::vector<AffectorScript*> m_scripts;
    bool m_released = false;
    bool m_releasing = false;
};

// A script callable run as an affector: called with each update's time step until it answers exactly
// True, or until `stop`, after which it completes at its next update. Its callback never hears how it
// ended. Before it is added to a node, the one script object `createAffector` made for it owns it: when
// that object dies first the affector is freed; once it runs on a node the node's list owns it, and its
// end empties that script object.
class NodeScriptMethod::AffectorScript final : public Affector
{
public:
    bool affect(float timing) override;
    void complete() override {}
    void stop() override { m_stopped = true; }

    // The script object that owns it until it reaches a node (not counted: it is the object's own), and the
    // pools that keep track of it.
    void setOwner(PyObject* owner, AffectorPools* pools)
    {
        m_owner = owner;
        m_pools = pools;
        pools->track(this);
    }
    // Never added to a node.
    bool isUnattached() const { return !is_linked() && getId() == 0; }
    // Its owning script object is being deallocated.
    void ownerGone();

protected:
    bool _destroy() override;

private:
    PyObject* m_owner = nullptr;
    AffectorPools* m_pools = nullptr;
    bool m_stopped = false;
};

// A script callable told every update (or every period) of a timing, with one reference on it.
class NodeScriptMethod::MyTimingListener final : public TimingListener
{
public:
    MyTimingListener(ServiceProviderInterface* provider, PyObject* cb);

    // cb(id, timing); always false: a script timing runs until it is removed.
    bool onTimingUpdate(unsigned id, float timing) override;
    // cb(id, True).
    void onTimingStop(unsigned id) override;
    void destroy() override;

private:
    ~MyTimingListener() = default;

    ServiceProviderInterface* m_serviceProvider;
    PyObject* m_cb;
};

// A script callable told once when its schedule completes, cb(id, False), or is removed, cb(id, True),
// with one reference on it.
class NodeScriptMethod::PyObjectScheduleListener final : public ScheduleListener
{
public:
    PyObjectScheduleListener(ServiceProviderInterface* provider, PyObject* cb);

    void onScheduleComplete(unsigned id) override;
    void onScheduleStop(unsigned id) override;
    void destroy() override;

private:
    ~PyObjectScheduleListener() = default;

    ServiceProviderInterface* m_serviceProvider;
    PyObject* m_cb;
};

// The destroy callback of the script class "Affector": a script object that owns a script affector (the
// one `createAffector` answers) tells it that it is gone. Objects that only hold an affector carry no
// engine pointer to this callback.
void destroyAffectorScriptObject(const Sapline::class_type_scope_ptr& scope, void* impl);

// True when cb can be called; otherwise false, with the line "<function>: <repr of cb> is not callable": a
// callable kept by a timing, a schedule or a script affector that cannot be called would fail at every update.
bool isCallableOrSay(ServiceProviderInterface* provider, const char* function, PyObject* cb);

// The module functions of the tweens, timings and schedules on the holder, after the classes. False, with
// one log line, when one was refused.
bool registerNodeTweenFunctions(NodeScriptMethod* holder);
} // namespace Ostrel
