// The tween and stop proxies of nodes and shapes, the affector pools they draw from, and the script
// affector of `createAffector`.

#include "ScriptAPI/NodeScriptTweens.h"

#include "Kernel/Values/ColourValue.h"
#include "Nodes/Node.h"
#include "Nodes/Shape.h"
#include "Nodes/ValueInterpolator.h"
#include "Script/Sapline/Sapline.h"

#include <algorithm>
#include <utility>

namespace Ostrel
{
namespace
{
// An affector of the pool, set up with the callback and the type.
template <class A> A* take_(Factory& pool, ServiceProviderInterface* provider, PyObject* cb, uint32_t type)
{
    // The cast is unchecked, so the pool passed in must be one that creates objects of type A.
    // Each caller has to keep the template argument and the pool in step.
    auto* affector = static_cast<A*>(pool.createObject());
    affector->initialize(provider, cb, type);
    return affector;
}

// The speed per millisecond of a change made over `seconds`; none for a time that counts as none, where
// the change is made at once.
template <class T> T speedOf_(const T& change, float seconds)
{
    // The comparison is negated on purpose: with NaN every ordering test is false, so a NaN time
    // also lands in this branch and never reaches the division.
    if (!(seconds >= ValueInterpolatorEpsilon))
    {
        return T{};
    }
    // Seconds become milliseconds: a change of 100 over 2 seconds gives 100 * (1 / 2000) = 0.05
    // per millisecond.
    return change * (1.f / (seconds * 1000.f));
}

// Stops the node's affectors of the type inside a pass of the node: their callbacks run script code,
// which may destroy the node; it is then parked, not freed, while the walk goes on. False when the node
// is no longer active afterwards, so that nothing more is started on it.
bool stopForTween_(Node* node, uint32_t type)
{
    Node::PassScope pass(node);
    node->stopAffectors(type);
    // The result is read before the pass ends at the closing brace, while the node is sure to
    // still be there even if a callback destroyed it.
    return node->isActivate();
}
} // namespace

// --- The pools ---

uint32_t NodeScriptMethod::AffectorPools::countLive() const
{
    // The pools delete themselves when this sum is zero, so a pool added to the struct must be
    // added here too, or they could go while its affectors are still in use.
    return velocity.getCountObject() + linearVec3.getCountObject() + quadraticVec3.getCountObject() +
           bezier2Vec3.getCountObject() + bezier3Vec3.getCountObject() + linearFloat.getCountObject() +
           quadraticFloat.getCountObject() + linearColour.getCountObject() + linearVec4.getCountObject() +
           scripts.getCountObject();
}

void NodeScriptMethod::AffectorPools::release()
{
    m_released = true;
    // Freeing one may free others (its callable's release may drop their script objects): the list is
    // searched again after each, and the pools stay until the search is over.
    m_releasing = true;
    for (;;)
    {
        // Only affectors on no node are ended here. Attached ones are left to their nodes, and
        // their objects keep the count above zero.
        const auto unattached = std::find_if(m_scripts.begin(), m_scripts.end(),
                                             [](const AffectorScript* script) { return script->isUnattached(); });
        if (unattached == m_scripts.end())
        {
            break;
        }
        (*unattached)->destroy();
    }
    m_releasing = false;
    // If objects are still out, the pools outlive this call, and a later returned_() that finds
    // none left deletes them. Nothing may touch a member after the delete.
    if (countLive() == 0)
    {
        delete this;
    }
}

void NodeScriptMethod::AffectorPools::untrack(AffectorScript* affector)
{
    // An affector that is not in the list is accepted silently. The erase invalidates iterators
    // into m_scripts, which is why release() starts its search anew after each destroy().
    const auto found = std::find(m_scripts.begin(), m_scripts.end(), affector);
    if (found != m_scripts.end())
    {
        m_scripts.erase(found);
    }
}

void NodeScriptMethod::AffectorPools::returned_()
{
    // Without the m_releasing test, the last affector destroyed by release() would come back
    // through here and delete the pools beneath its loop. Before release() an empty pool is normal
    // and is kept for reuse.
    if (m_released && !m_releasing && countLive() == 0)
    {
        delete this;
    }
}

void NodeScriptMethod::AffectorPools::ScriptFactory::_destroyObject(Factorable* object)
{
    // The order matters: the base takes the object back first, so the count no longer includes it,
    // and returned_() comes last because it may delete the pools this factory refers to.
    FactoryDefault<AffectorScript>::_destroyObject(object);
    m_owner.returned_();
}

NodeScriptMethod::AffectorPoolsRef::~AffectorPoolsRef()
{
    if (pools != nullptr)
    {
        // The pointer is cleared before release() runs, since that call may delete the pools and
        // may also free callables along the way.
        std::exchange(pools, nullptr)->release();
    }
}

NodeScriptMethod::AffectorPools& NodeScriptMethod::getAffectorPools()
{
    // The pools are made on first use, so a holder whose scripts start no tween never allocates
    // them.
    if (m_affectorPools.pools == nullptr)
    {
        m_affectorPools.pools = new AffectorPools();
    }
    return *m_affectorPools.pools;
}

// --- The script affector ---

bool NodeScriptMethod::AffectorScript::affect(float timing)
{
    if (m_stopped)
    {
        // A stopped affector reports itself done without calling the script again.
        return true;
    }
    PyObject* result = Sapline::ask(getCallback(), "(f)", static_cast<double>(timing));
    if (result == nullptr)
    {
        // The error is printed; the affector runs on.
        return false;
    }
    // The result is compared by identity with the script's True object, so only a real True ends
    // the affector. A callback that returns 1, a non-empty string or nothing at all is called
    // again on the next update.
    const bool done = result == Sapline::get_bool(true);
    Sapline::decref(result);
    return done;
}

void NodeScriptMethod::AffectorScript::ownerGone()
{
    // Cleared before anything else, so that the destroy() below does not try to unwrap a script
    // object that is itself being destroyed.
    m_owner = nullptr;
    if (!isUnattached())
    {
        // A node's list runs it (or is ending it) and gives it back.
        return;
    }
    destroy();
}

bool NodeScriptMethod::AffectorScript::_destroy()
{
    // When the base refuses, the method leaves with the owner and the pools untouched, so the
    // clean-up below runs only for a destruction that really takes place.
    if (!Affector::_destroy())
    {
        return false;
    }
    if (m_owner != nullptr && Sapline::is_initialized())
    {
        // The owning script object stays with the script: it reports "unbind object" from now on.
        try
        {
            // The member is emptied before the call, so code reached from the unwrap no longer
            // finds an owner here. An exception is swallowed because the affector must still be
            // untracked below.
            Sapline::unwrap(std::exchange(m_owner, nullptr));
        }
        catch (const Sapline::Sapline_exception&)
        {
        }
    }
    m_owner = nullptr;
    if (m_pools != nullptr)
    {
        std::exchange(m_pools, nullptr)->untrack(this);
    }
    return true;
}

void destroyAffectorScriptObject(const Sapline::class_type_scope_ptr&, void* impl)
{
    if (impl == nullptr)
    {
        return;
    }
    // The void pointer was stored from an Affector*, so it has to be turned back into exactly that
    // type before the checked cast to the derived class. Going straight to AffectorScript would be
    // wrong if the two addresses differ.
    auto* script = dynamic_cast<NodeScriptMethod::AffectorScript*>(static_cast<Affector*>(impl));
    if (script != nullptr)
    {
        script->ownerGone();
    }
}

PyObject* NodeScriptMethod::s_createAffector(PyObject* cb)
{
    if (!isCallableOrSay(m_serviceProvider, "createAffector", cb))
    {
        return Sapline::ret_none();
    }
    // From here on the affector is out of its pool, so each path below must either hand it to a
    // script object or destroy it.
    auto* affector = take_<AffectorScript>(getAffectorPools().scripts, m_serviceProvider, cb, ETA_SCRIPT);
    PyObject* object = nullptr;
    try
    {
        object = Sapline::create_impl(Sapline::class_id<Affector>(), static_cast<Affector*>(affector));
    }
    catch (const Sapline::Sapline_exception&)
    {
        Sapline::check_error();
    }
    // Both failures meet here, a thrown exception and a plain null. The affector goes back to its
    // pool and the script gets None.
    if (object == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("createAffector: the script class 'Affector' is not registered");
        affector->destroy();
        return Sapline::ret_none();
    }
    // The owner is set only once the object exists, so the destroy() on the failure path above
    // finds no owner to unwrap.
    affector->setOwner(object, &getAffectorPools());
    return object;
}

// --- Tweens of nodes ---

uint32_t NodeScriptMethod::s_moveTo(Node* node, float time, const gx::vec3f& target, PyObject* cb)
{
    // The second test runs script callbacks and may end with the node inactive. A return of 0
    // means no tween was started, though the earlier ones may already have been stopped.
    if (!node->isActivate() || !stopForTween_(node, ETA_POSITION))
    {
        return 0;
    }
    node->setLinearSpeed(gx::vec3f(0.f, 0.f, 0.f));
    // Read after the stop, because the callbacks of the stopped tweens may have moved the node.
    const gx::vec3f start = node->getLocalPosition();
    auto* affector =
        take_<NodeAffectorLinearVec3>(getAffectorPools().linearVec3, m_serviceProvider, cb, ETA_POSITION);
    affector->start(node, &Transformation3D::setLocalPosition, start, target, time);
    // The speed is kept on the node so that a following accMoveTo can carry on from it: from x = 0
    // to x = 100 in 2 seconds stores 0.05 per millisecond. With a time below the epsilon, speedOf_
    // returns T{} instead.
    node->setLinearSpeed(speedOf_(target - start, time));
    return node->addAffector(affector);
}

uint32_t NodeScriptMethod::s_velocityTo(Node* node, float speed, const gx::vec3f& dir, PyObject* cb)
{
    if (!node->isActivate() || !stopForTween_(node, ETA_POSITION))
    {
        return 0;
    }
    node->setLinearSpeed(gx::vec3f(0.f, 0.f, 0.f));
    auto* affector =
        take_<NodeAffectorAccumulateVec3>(getAffectorPools().velocity, m_serviceProvider, cb, ETA_POSITION);
    affector->start(node, &Transformation3D::setLocalPosition, node->getLocalPosition(), speed, dir);
    // The direction is not normalised here, so its length scales the stored speed: a speed of 0.1
    // along (0, 2, 0) is stored as (0, 0.2, 0).
    node->setLinearSpeed(dir * speed);
    return node->addAffector(affector);
}

uint32_t NodeScriptMethod::s_accMoveTo(Node* node, float time, const gx::vec3f& target, PyObject* cb)
{
    if (!node->isActivate())
    {
        return 0;
    }
    // The speed the node moves at now, before the stop and the reset.
    const gx::vec3f speed = node->getLinearSpeed();
    if (!stopForTween_(node, ETA_POSITION))
    {
        return 0;
    }
    node->setLinearSpeed(gx::vec3f(0.f, 0.f, 0.f));
    auto* affector =
        take_<NodeAffectorQuadraticVec3>(getAffectorPools().quadraticVec3, m_serviceProvider, cb, ETA_POSITION);
    // The saved speed is passed in because the node's own was just reset. Unlike s_moveTo, this
    // function stores no new speed on the node afterwards.
    affector->start(node, &Transformation3D::setLocalPosition, node->getLocalPosition(), target, speed, time);
    return node->addAffector(affector);
}

uint32_t NodeScriptMethod::s_bezier2To(Node* node, float time, const gx::vec3f& target,
                                       const gx::vec3f& control, PyObject* cb)
{
    if (!node->isActivate() || !stopForTween_(node, ETA_POSITION))
    {
        return 0;
    }
    node->setLinearSpeed(gx::vec3f(0.f, 0.f, 0.f));
    auto* affector = take_<NodeAffectorQuadraticBezierVec3>(getAffectorPools().bezier2Vec3, m_serviceProvider,
                                                            cb, ETA_POSITION);
    // The target comes before the control point in this call, although the control point lies
    // between the two ends of the curve; swapping them compiles, as both are vec3f.
    affector->start(node, &Transformation3D::setLocalPosition, node->getLocalPosition(), target, control, time);
    return node->addAffector(affector);
}

uint32_t NodeScriptMethod::s_bezier3To(Node* node, float time, const gx::vec3f& target,
                                       const gx::vec3f& control1, const gx::vec3f& control2, PyObject* cb)
{
    if (!node->isActivate() || !stopForTween_(node, ETA_POSITION))
    {
        return 0;
    }
    node->setLinearSpeed(gx::vec3f(0.f, 0.f, 0.f));
    auto* affector = take_<NodeAffectorCubicBezierVec3>(getAffectorPools().bezier3Vec3, m_serviceProvider, cb,
                                                        ETA_POSITION);
    // As in the quadratic form, the end point precedes the control points. All four are vectors of
    // one type, so the compiler cannot catch a wrong order.
    affector->start(node, &Transformation3D::setLocalPosition, node->getLocalPosition(), target, control1,
                    control2, time);
    return node->addAffector(affector);
}

uint32_t NodeScriptMethod::s_angleTo(Node* node, float time, float angle, PyObject* cb)
{
    if (!node->isActivate() || !stopForTween_(node, ETA_ANGLE))
    {
        return 0;
    }
    node->setAngularSpeed(0.f);
    const float start = node->getAngle();
    auto* affector =
        take_<NodeAffectorLinearFloat>(getAffectorPools().linearFloat, m_serviceProvider, cb, ETA_ANGLE);
    affector->start(node, &Transformation3D::setRotateX, start, angle, time);
    // Signed, per millisecond: the start speed that accAngleTo continues with.
    node->setAngularSpeed(speedOf_(angle - start, time));
    return node->addAffector(affector);
}

uint32_t NodeScriptMethod::s_accAngleTo(Node* node, float time, float angle, PyObject* cb)
{
    if (!node->isActivate())
    {
        return 0;
    }
    // Taken before the stop, whose callbacks may change it, and before the reset to zero below.
    const float speed = node->getAngularSpeed();
    if (!stopForTween_(node, ETA_ANGLE))
    {
        return 0;
    }
    node->setAngularSpeed(0.f);
    auto* affector =
        take_<NodeAffectorQuadraticFloat>(getAffectorPools().quadraticFloat, m_serviceProvider, cb, ETA_ANGLE);
    affector->start(node, &Transformation3D::setRotateX, node->getAngle(), angle, speed, time);
    return node->addAffector(affector);
}

uint32_t NodeScriptMethod::s_scaleTo(Node* node, float time, const gx::vec3f& scale, PyObject* cb)
{
    if (!node->isActivate())
    {
        return 0;
    }
    // A zero component would make the world matrix singular; NaN compares unequal to 0 and is taken.
    if (scale.x == 0.f || scale.y == 0.f || scale.z == 0.f)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Node::scaleTo %s scale xyz not zero! (%f %f %f)", node->getName().c_str(), static_cast<double>(scale.x),
         static_cast<double>(scale.y), static_cast<double>(scale.z));
        // Refused before anything is stopped, so a bad scale leaves a running scale tween as it
        // was.
        return 0;
    }
    if (!stopForTween_(node, ETA_SCALE))
    {
        return 0;
    }
    auto* affector =
        take_<NodeAffectorLinearVec3>(getAffectorPools().linearVec3, m_serviceProvider, cb, ETA_SCALE);
    // Scaling keeps no speed on the node, so there is nothing to reset before the start or to
    // store after it.
    affector->start(node, &Transformation3D::setScale, node->getScale(), scale, time);
    return node->addAffector(affector);
}

uint32_t NodeScriptMethod::s_colorTo(Node* node, float time, const ColourValue& colour, PyObject* cb)
{
    if (!node->isActivate() || !stopForTween_(node, ETA_COLOR))
    {
        return 0;
    }
    auto* affector =
        take_<NodeAffectorLinearColour>(getAffectorPools().linearColour, m_serviceProvider, cb, ETA_COLOR);
    affector->start(node, &Colorable::setLocalColor, node->getLocalColor(), colour, time);
    return node->addAffector(affector);
}

uint32_t NodeScriptMethod::s_alphaTo(Node* node, float time, float alpha, PyObject* cb)
{
    // Alpha shares the colour type, so this stops a running colorTo, and a colorTo stops an
    // alphaTo; the two cannot run side by side.
    if (!node->isActivate() || !stopForTween_(node, ETA_COLOR))
    {
        return 0;
    }
    // The current colour is copied after the stop and only its alpha replaced, so red, green and
    // blue are equal at both ends and stay still.
    ColourValue target = node->getLocalColor();
    target.setA(alpha);
    auto* affector =
        take_<NodeAffectorLinearColour>(getAffectorPools().linearColour, m_serviceProvider, cb, ETA_COLOR);
    affector->start(node, &Colorable::setLocalColor, node->getLocalColor(), target, time);
    return node->addAffector(affector);
}

void NodeScriptMethod::s_moveStop(Node* node)
{
    // The stop callbacks may destroy the node, and the pass keeps it in memory until the speed has
    // been reset. No active test is needed, since nothing new is started.
    Node::PassScope pass(node);
    node->stopAffectors(ETA_POSITION);
    node->setLinearSpeed(gx::vec3f(0.f, 0.f, 0.f));
}

void NodeScriptMethod::s_angleStop(Node* node)
{
    Node::PassScope pass(node);
    node->stopAffectors(ETA_ANGLE);
    node->setAngularSpeed(0.f);
}

void NodeScriptMethod::s_scaleStop(Node* node)
{
    Node::PassScope pass(node);
    node->stopAffectors(ETA_SCALE);
}

void NodeScriptMethod::s_colorStop(Node* node)
{
    Node::PassScope pass(node);
    // Ends alpha tweens as well, because they are started under the same type.
    node->stopAffectors(ETA_COLOR);
}

// --- Tweens of shapes ---

uint32_t NodeScriptMethod::s_setPercentVisibilityTo(Shape* shape, float time, const gx::vec4f& percent,
                                                    PyObject* cb)
{
    // The visibility type is separate from those of the node tweens, so a shape can move, turn or
    // fade while its visibility changes.
    if (!shape->isActivate() || !stopForTween_(shape, ETA_VISIBILITY))
    {
        return 0;
    }
    auto* affector =
        take_<ShapeAffectorLinearVec4>(getAffectorPools().linearVec4, m_serviceProvider, cb, ETA_VISIBILITY);
    affector->start(shape, &Shape::setPercentVisibility, shape->getPercentVisibility(), percent, time);
    return shape->addAffector(affector);
}

void NodeScriptMethod::s_setPercentVisibilityStop(Shape* shape)
{
    Node::PassScope pass(shape);
    // The shape keeps the percentages it has at this moment, unless a stop callback sets others;
    // nothing is put back to the start or moved on to the target here.
    shape->stopAffectors(ETA_VISIBILITY);
}
} // namespace Ostrel
