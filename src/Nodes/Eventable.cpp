/*
 * Binds script handlers to event ids for one object and owns a reference on what it binds.
 * registerEvent resolves a named handler from a listener, then stores, replaces or removes the
 * entry; getEvent lends it to whoever raises the event. Both find entries by binary search, so the
 * vector must stay sorted by id. Dropping a handler can run script code that comes back here, so
 * the vector is updated before a reference goes.
 */
#include "Nodes/Eventable.h"

#include "Script/Sapline/SaplineKernel.h"

#include <algorithm>

namespace Ostrel
{
namespace
{
// Indexed by event id, so the order must follow EEventName: entry 54 is "EVENT_CREATE". Some ids
// carry a script-style name, such as 5, "onAnimationEnd". Leaving out a line would still compile,
// but it would shift the names after it and leave a null at the end.
const char* const s_eventNames[EventCount] = {
    "__EVENT_BEGIN__",
    "EVENT_DESTROY",
    "EVENT_FULLSCREEN",
    "EVENT_FIXED_CONTENT_RESOLUTION",
    "EVENT_RENDER_VIEWPORT",
    "onAnimationEnd",
    "onFrameEnd",
    "onFrameTick",
    "EVENT_PARTICLE_EMITTER_END",
    "EVENT_PARTICLE_EMITTER_RESTART",
    "onMoveEnd",
    "onMoveStop",
    "onRotateEnd",
    "onRotateStop",
    "onScaleEnd",
    "onScaleStop",
    "onCollideBegin",
    "onCollide",
    "onCollideEnd",
    "onKey",
    "EVENT_MOUSE_BUTTON",
    "EVENT_MOUSE_BUTTON_BEGIN",
    "EVENT_MOUSE_BUTTON_END",
    "EVENT_MOUSE_MOVE",
    "EVENT_GLOBAL_MOUSE_BUTTON",
    "EVENT_GLOBAL_MOUSE_BUTTON_BEGIN",
    "EVENT_GLOBAL_MOUSE_BUTTON_END",
    "EVENT_GLOBAL_MOUSE_MOVE",
    "EVENT_MOUSE_ENTER",
    "EVENT_MOUSE_LEAVE",
    "EVENT_APP_MOUSE_ENTER",
    "EVENT_APP_MOUSE_LEAVE",
    "onGlobalKey",
    "onYawTimeEnd",
    "onPitchTimeEnd",
    "EVENT_SOUND_END",
    "onSoundPause",
    "onColorEnd",
    "onColorStop",
    "onVideoEnd",
    "onFocus",
    "EVENT_USER",
    "onClose",
    "EVENT_PREPARATION",
    "EVENT_ACTIVATE",
    "EVENT_PREPARATION_DEACTIVATE",
    "EVENT_DEACTIVATE",
    "EVENT_COMPILE",
    "EVENT_RELEASE",
    "EVENT_INITIALIZE",
    "EVENT_INITIALIZE_RENDER_RESOURCES",
    "EVENT_PARAMS",
    "EVENT_ACCOUNT_FINALIZE",
    "EVENT_FINALIZE",
    "EVENT_CREATE",
    "EVENT_CREATE_ACCOUNT",
    "EVENT_DELETE_ACCOUNT",
    "EVENT_SELECT_ACCOUNT",
    "EVENT_UNSELECT_ACCOUNT",
    "EVENT_ON_SUB_SCENE",
    "EVENT_SCHEDULE",
    "EVENT_TIMING",
    "EVENT_AFFECTOR",
    "EVENT_AFFECTOR_END",
    "EVENT_PARTICLE",
    "EVENT_MOVIE_GET_INTERNAL",
    "EVENT_MOVIE_HIDE_INTERNAL",
    "EVENT_MOVIE_ACTIVATE_INTERNAL",
    "EVENT_MOVIE_DEACTIVATE_INTERNAL",
    "EVENT_MOVIE_APPLY_INTERNAL_TRANSFORMATION",
    "EVENT_MOVIE_APPLY_INTERNAL_OPACITY",
    "EVENT_MOVIE_END",
    "EVENT_ON_TIMING_FACTOR",
    "EVENT_CURSOR_MODE",
    "__EVENT_LAST__",
};

// Script objects die with the interpreter: once it has ended there is no reference left to drop.
void dropHandler(PyObject* handler)
{
    if (Sapline::is_initialized())
    {
        Sapline::decref(handler);
    }
}
} // namespace

const char* getEventName(int32_t id)
{
    if (id < 0 || id >= EventCount)
    {
        return "";
    }
    return s_eventNames[id];
}

Eventable::~Eventable()
{
    removeAllEvents();
}

void Eventable::removeAllEvents()
{
    // The entries move to a local first: a handler's last reference may run a script finalizer
    // that uses this object's events, which would otherwise disturb the loop.
    TVectorEvents events;
    events.swap(m_events);
    for (const EventEntry& entry : events)
    {
        dropHandler(entry.handler);
    }
}

Eventable::TVectorEvents::iterator Eventable::lowerBound_(int32_t id)
{
    // Gives the first entry whose id is not below the wanted one, which is also where a new entry
    // belongs: with ids 1, 43 and 54, asking for 44 yields the entry of 54. Callers must therefore
    // compare the id before using it.
    return std::lower_bound(m_events.begin(), m_events.end(), id,
                            [](const EventEntry& entry, int32_t wanted) { return entry.id < wanted; });
}

void Eventable::removeEvent_(int32_t id)
{
    auto found = lowerBound_(id);
    if (found == m_events.end() || found->id != id)
    {
        return;
    }
    PyObject* handler = found->handler;
    m_events.erase(found);
    dropHandler(handler);
}

bool Eventable::registerEvent(int32_t id, const char* method, PyObject* listener, bool* isBound)
{
    if (listener == nullptr)
    {
        removeEvent_(id);
        if (isBound != nullptr)
        {
            *isBound = false;
        }
        return false;
    }
    // Here and on the failure paths below isBound is left unwritten, so a caller should initialise
    // it.
    if (method == nullptr)
    {
        return false;
    }
    PyObject* handler = nullptr;
    if (Sapline::dict_check(listener))
    {
        handler = Sapline::dict_getstring(listener, method);
        if (handler == nullptr)
        {
            return false;
        }
        // The dictionary lends its item, while get_attr below gives a new reference; from here on
        // both paths own one.
        Sapline::incref(handler);
    }
    else
    {
        PyObject* name = Sapline::unicode_from_utf8(method);
        if (name == nullptr)
        {
            Sapline::check_error();
            return false;
        }
        if (Sapline::has_attr(listener, name))
        {
            handler = Sapline::get_attr(listener, name);
        }
        Sapline::decref(name);
        if (handler == nullptr)
        {
            // A missing attribute, or a getter that raised: the binding stays as it is.
            Sapline::check_error();
            return false;
        }
    }
    if (Sapline::is_none(handler))
    {
        Sapline::decref(handler);
        removeEvent_(id);
        if (isBound != nullptr)
        {
            *isBound = false;
        }
        return true;
    }
    if (isBound != nullptr)
    {
        *isBound = true;
    }
    // Searched after the attribute look-up, because a getter can run script code that changes
    // m_events and would leave an earlier iterator dangling.
    auto found = lowerBound_(id);
    if (found != m_events.end() && found->id == id)
    {
        PyObject* old = found->handler;
        // The slot gets the new handler before the old one is released, and `found` is not touched
        // afterwards.
        found->handler = handler;
        Sapline::decref(old);
        return true;
    }
    m_events.insert(found, EventEntry{id, handler});
    return true;
}

PyObject* Eventable::getEvent(int32_t id) const
{
    auto found = std::lower_bound(m_events.begin(), m_events.end(), id,
                                  [](const EventEntry& entry, int32_t wanted) { return entry.id < wanted; });
    if (found == m_events.end() || found->id != id)
    {
        return nullptr;
    }
    return found->handler;
}
} // namespace Ostrel
