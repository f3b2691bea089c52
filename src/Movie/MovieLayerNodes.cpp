/*
 * Implements the layer nodes that carry a movie's key frames beyond its own drawing: to attached
 * script nodes, to a scene layer, to script-owned objects and to a script callable. The first
 * three work by overriding Node hooks, so a pose, colour or hide set on the layer is passed on at
 * that moment. MovieEvent instead waits for the movie's forward pass and compares the frame range
 * with the layer's first frame. Python references are held by hand here, and members are changed
 * before an old reference is dropped, because dropping it can run script code.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Movie/MovieLayerNodes.h"

#include "Kernel/Log/Logger.h"
#include "Movie/Movie.h"
#include "Movie/ResourceMovie.h"
#include "Nodes/EventableCall.h"
#include "Resources/ResourceInternalObject.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineRegistration.h"
#include "Script/ScriptServiceInterface.h"

namespace Ostrel
{
// --- MovieSlot ---

bool MovieSlot::_destroy()
{
    // Inside one of its own passes the node is only parked: its children stay with it until it goes.
    if (getPassCounter() == 0)
    {
        getChildrenList_().foreach_slug(
            [this](Node* child)
            {
                LOGGER_ERROR(m_serviceProvider)
                ("MovieSlot::_destroy slot %s:%s has children %s:%s!! (please remove, before release movie "
                 "'%s')",
                 getName().c_str(), getType().c_str(), child->getName().c_str(), child->getType().c_str(),
                 m_movieName.c_str());
            });
        // This comes before Node::_destroy, so the base no longer finds the scripts' nodes among
        // the children.
        removeAllChild();
    }
    return Node::_destroy();
}

// Replaces the base behaviour rather than adding to it: Node::_localHide is not called.
void MovieSlot::_localHide(bool value)
{
    hide(value);
}

// Each call writes over the slot's local colour, so a local colour set by other code lasts only
// until the next one.
void MovieSlot::_setPersonalColor(const ColourValue& colour)
{
    setLocalColor(colour);
}

void MovieSlot::_setPersonalAlpha(float alpha)
{
    setLocalAlpha(alpha);
}

// --- MovieSceneEffect ---

void MovieSceneEffect::setTargetNode(Node* node)
{
    m_target = node;
}

void MovieSceneEffect::_invalidateWorldMatrix()
{
    // The base runs first, also when there is no target, so the node's own state is invalidated in
    // either case.
    Node::_invalidateWorldMatrix();
    Node* target = m_target.get();
    if (target == nullptr)
    {
        return;
    }
    gx::vec3f position;
    gx::vec3f origin;
    gx::vec3f coordinate;
    gx::vec3f scale;
    gx::vec3f orientation;
    // The five parts are read and written in the same order; all of them are vectors, so the
    // compiler would not notice two being swapped.
    getTransformation(position, origin, coordinate, scale, orientation);
    target->setTransformation(position, origin, coordinate, scale, orientation);
}

void MovieSceneEffect::_invalidateColor()
{
    Node::_invalidateColor();
    Node* target = m_target.get();
    if (target == nullptr)
    {
        return;
    }
    target->setLocalColor(getLocalColor());
    target->setPersonalColor(getPersonalColor());
}

// --- MovieInternalObject ---

void MovieInternalObject::setMovie(Movie* movie)
{
    m_movie = movie;
}

Movie* MovieInternalObject::getMovie() const
{
    // The downcast holds because setMovie, which takes a Movie, is what fills the handle.
    return static_cast<Movie*>(m_movie.get());
}

void MovieInternalObject::setResourceInternalObject(ResourceInternalObject* resource)
{
    m_resourceInternalObject.set(resource);
}

PyObject* MovieInternalObject::movieEvent_(int32_t event) const
{
    // A movie that is gone and an event without a handler both give null, so callers need one
    // test.
    const Movie* movie = getMovie();
    return movie != nullptr ? movie->getEvent(event) : nullptr;
}

void MovieInternalObject::releaseInternalObject_()
{
    // The member is cleared before the reference is dropped: the object's finalizer may run Python
    // code that comes back to this node and must not find a dying object. With nothing held this
    // does nothing, so _destroy and _release can both call it.
    PyObject* object = m_internalObject;
    m_internalObject = nullptr;
    Py_XDECREF(object);
}

bool MovieInternalObject::_destroy()
{
    if (getPassCounter() == 0)
    {
        releaseInternalObject_();
    }
    return Node::_destroy();
}

bool MovieInternalObject::_compile()
{
    ResourceInternalObject* resource = m_resourceInternalObject.get();
    if (resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("MovieInternalObject::_compile '%s' resource not setup", getName().c_str());
        return false;
    }
    // From here the resource reference is held, so the failure below has to release it.
    if (!m_resourceInternalObject.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("MovieInternalObject::_compile '%s' resource '%s' not compile", getName().c_str(),
         resource->getName().c_str());
        return false;
    }
    const const_string& group = resource->getInternalGroup();
    const const_string& name = resource->getInternalName();
    PyObject* object = nullptr;
    if (PyObject* handler = movieEvent_(EVENT_MOVIE_GET_INTERNAL); handler != nullptr)
    {
        EventableCallReturn<PyObject*>(m_serviceProvider, EVENT_MOVIE_GET_INTERNAL, handler)
            .call(object, nullptr, "(ss)", group.c_str(), name.c_str());
    }
    // Reached with null when the movie is gone, when no handler is set or when the handler gave no
    // object; all three fail the compile.
    if (object == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("MovieInternalObject::_compile '%s' resource '%s' can't find internal object '%s:%s'",
         getName().c_str(), resource->getName().c_str(), group.c_str(), name.c_str());
        m_resourceInternalObject.release();
        return false;
    }
    // An object kept from before is let go first, else overwriting the member would leak it. The
    // new one is stored without another INCREF, as the member takes over the reference left in the
    // local.
    releaseInternalObject_();
    m_internalObject = object;
    return true;
}

void MovieInternalObject::_release()
{
    m_resourceInternalObject.release();
    releaseInternalObject_();
}

bool MovieInternalObject::_activate()
{
    if (!Node::_activate())
    {
        return false;
    }
    // The scripts hear of it only once the base has activated. Having no object, handler or embed
    // is no failure: the node is active all the same.
    PyObject* handler = m_internalObject != nullptr ? movieEvent_(EVENT_MOVIE_ACTIVATE_INTERNAL) : nullptr;
    PyObject* embed = handler != nullptr ? getEmbed() : nullptr;
    if (embed != nullptr)
    {
        EventableCall(m_serviceProvider, EVENT_MOVIE_ACTIVATE_INTERNAL, handler)
            .call("(OO)", embed, m_internalObject);
    }
    return true;
}

void MovieInternalObject::_deactivate()
{
    Node::_deactivate();
    // The object is still held here, since it is _release that lets it go, so the handler can be
    // given it.
    PyObject* handler = m_internalObject != nullptr ? movieEvent_(EVENT_MOVIE_DEACTIVATE_INTERNAL) : nullptr;
    PyObject* embed = handler != nullptr ? getEmbed() : nullptr;
    if (embed != nullptr)
    {
        EventableCall(m_serviceProvider, EVENT_MOVIE_DEACTIVATE_INTERNAL, handler)
            .call("(OO)", embed, m_internalObject);
    }
}

void MovieInternalObject::_localHide(bool value)
{
    Node::_localHide(value);
    PyObject* handler = m_internalObject != nullptr ? movieEvent_(EVENT_MOVIE_HIDE_INTERNAL) : nullptr;
    PyObject* embed = handler != nullptr ? getEmbed() : nullptr;
    if (embed != nullptr)
    {
        EventableCall(m_serviceProvider, EVENT_MOVIE_HIDE_INTERNAL, handler)
            .call("(OOO)", embed, m_internalObject, Sapline::get_bool(value));
    }
}

// --- MovieEvent ---

MovieEvent::~MovieEvent()
{
    setEvent(nullptr);
}

void MovieEvent::setEvent(PyObject* callable)
{
    PyObject* old = m_callback;
    // The new callable is taken before the old one is dropped, so setting the same callable again
    // cannot free it in between. The member changes before the drop for the same reason as in
    // releaseInternalObject_.
    Py_XINCREF(callable);
    m_callback = callable;
    Py_XDECREF(old);
}

void MovieEvent::movieForwardUpdate(float, uint32_t begin, uint32_t end, const MovieLayer& layer, bool first)
{
    if (m_callback == nullptr || m_resourceMovie == nullptr)
    {
        return;
    }
    // The layer's bounds are times while the step is given in frames, so both are turned into
    // frame indexes before they are compared.
    const float frameDuration = m_resourceMovie->getFrameDuration();
    const uint32_t in = movieFrameIndex(layer.in, frameDuration);
    const uint32_t out = movieFrameIndex(layer.out, frameDuration);
    // Once per pass over the first frame: past the frame the step started from, or on it for the first
    // step of a run.
    const bool reached = first ? begin <= in : begin < in;
    // With the layer's first frame at 10, a step from 8 to 12 calls; the next one, from 12, does
    // not, as 12 < 10 fails. A step from 10 to 13 calls only when `first` is set.
    if (!reached || end < in || out < begin)
    {
        return;
    }
    // The layer's own frame at its first frame: its frame 0.
    MovieKeyFrame frame;
    if (!m_resourceMovie->getFrame(layer, 0, frame))
    {
        return;
    }
    auto* script = getService<ScriptServiceInterface>(m_serviceProvider);
    // A missing script service also leaves the position null, so past the next check `script` is
    // not null. The position is a reference of this method, dropped after the call.
    PyObject* position = script != nullptr ? Sapline::ptr_nothrow(frame.position) : nullptr;
    if (position == nullptr)
    {
        return;
    }
    // The callable may replace itself: it is held for the call.
    PyObject* callable = m_callback;
    Py_INCREF(callable);
    script->callFunction(callable, "(O)", position);
    Py_DECREF(callable);
    Py_DECREF(position);
}
} // namespace Ostrel
