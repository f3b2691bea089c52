#pragma once

#include <cstdint>
#include <vector>

struct _object;
using PyObject = _object;

namespace Ostrel
{
// The event ids shared by the whole engine: nodes, the game service and the picker bind script
// handlers to them. Names for log lines come from getEventName.
enum EEventName : int32_t
{
    EVENT_BEGIN = 0,
    EVENT_DESTROY = 1,
    EVENT_FULLSCREEN = 2,
    EVENT_FIXED_CONTENT_RESOLUTION = 3,
    EVENT_RENDER_VIEWPORT = 4,
    EVENT_ANIMATION_END = 5,
    EVENT_FRAME_END = 6,
    EVENT_FRAME_TICK = 7,
    EVENT_PARTICLE_EMITTER_END = 8,
    EVENT_PARTICLE_EMITTER_RESTART = 9,
    EVENT_MOVE_END = 10,
    EVENT_MOVE_STOP = 11,
    EVENT_ROTATE_END = 12,
    EVENT_ROTATE_STOP = 13,
    EVENT_SCALE_END = 14,
    EVENT_SCALE_STOP = 15,
    EVENT_COLLIDE_BEGIN = 16,
    EVENT_COLLIDE = 17,
    EVENT_COLLIDE_END = 18,
    EVENT_KEY = 19,
    EVENT_MOUSE_BUTTON = 20,
    EVENT_MOUSE_BUTTON_BEGIN = 21,
    EVENT_MOUSE_BUTTON_END = 22,
    EVENT_MOUSE_MOVE = 23,
    EVENT_GLOBAL_MOUSE_BUTTON = 24,
    EVENT_GLOBAL_MOUSE_BUTTON_BEGIN = 25,
    EVENT_GLOBAL_MOUSE_BUTTON_END = 26,
    EVENT_GLOBAL_MOUSE_MOVE = 27,
    EVENT_MOUSE_ENTER = 28,
    EVENT_MOUSE_LEAVE = 29,
    EVENT_APP_MOUSE_ENTER = 30,
    EVENT_APP_MOUSE_LEAVE = 31,
    EVENT_GLOBAL_KEY = 32,
    EVENT_YAW_TIME_END = 33,
    EVENT_PITCH_TIME_END = 34,
    EVENT_SOUND_END = 35,
    EVENT_SOUND_PAUSE = 36,
    EVENT_COLOR_END = 37,
    EVENT_COLOR_STOP = 38,
    EVENT_VIDEO_END = 39,
    EVENT_FOCUS = 40,
    EVENT_USER = 41,
    EVENT_CLOSE = 42,
    EVENT_PREPARATION = 43,
    EVENT_ACTIVATE = 44,
    EVENT_PREPARATION_DEACTIVATE = 45,
    EVENT_DEACTIVATE = 46,
    EVENT_COMPILE = 47,
    EVENT_RELEASE = 48,
    EVENT_INITIALIZE = 49,
    EVENT_INITIALIZE_RENDER_RESOURCES = 50,
    EVENT_PARAMS = 51,
    EVENT_ACCOUNT_FINALIZE = 52,
    EVENT_FINALIZE = 53,
    EVENT_CREATE = 54,
    EVENT_CREATE_ACCOUNT = 55,
    EVENT_DELETE_ACCOUNT = 56,
    EVENT_SELECT_ACCOUNT = 57,
    EVENT_UNSELECT_ACCOUNT = 58,
    EVENT_ON_SUB_SCENE = 59,
    EVENT_SCHEDULE = 60,
    EVENT_TIMING = 61,
    EVENT_AFFECTOR = 62,
    EVENT_AFFECTOR_END = 63,
    EVENT_PARTICLE = 64,
    EVENT_MOVIE_GET_INTERNAL = 65,
    EVENT_MOVIE_HIDE_INTERNAL = 66,
    EVENT_MOVIE_ACTIVATE_INTERNAL = 67,
    EVENT_MOVIE_DEACTIVATE_INTERNAL = 68,
    EVENT_MOVIE_APPLY_INTERNAL_TRANSFORMATION = 69,
    EVENT_MOVIE_APPLY_INTERNAL_OPACITY = 70,
    EVENT_MOVIE_END = 71,
    EVENT_ON_TIMING_FACTOR = 72,
    EVENT_CURSOR_MODE = 73,
    EVENT_LAST = 74,
};

constexpr int32_t EventCount = 75;

// The name of an event id ("__EVENT_BEGIN__" for 0, "EVENT_DESTROY" for 1, ...), or an empty text for an
// id outside 0..74.
const char* getEventName(int32_t id);

// The script handlers bound to event ids: one entry per id, kept sorted by id, each holding one
// reference on its handler.
class Eventable
{
public:
    Eventable() = default;
    Eventable(const Eventable&) = delete;
    Eventable& operator=(const Eventable&) = delete;
    // Drops every handler.
    ~Eventable();

    // Binds the listener's handler named `method` to the id: the item of that key when the listener is a
    // dictionary, else its attribute of that name. A dictionary without the key or an object without the
    // attribute leaves the binding as it is and answers false; a handler that is None removes the
    // binding and answers true; a null listener removes the binding and answers false. `isBound`, when
    // given, tells whether a handler is bound after a removal (false) or a binding (true).
    bool registerEvent(int32_t id, const char* method, PyObject* listener, bool* isBound = nullptr);
    // The handler of the id (borrowed), or null.
    PyObject* getEvent(int32_t id) const;
    bool hasEvent(int32_t id) const { return getEvent(id) != nullptr; }
    // Drops every handler.
    void removeAllEvents();

private:
    struct EventEntry
    {
        int32_t id;
        PyObject* handler;
    };
    using TVectorEvents = std::vector<EventEntry>;

    TVectorEvents::iterator lowerBound_(int32_t id);
    void removeEvent_(int32_t id);

    TVectorEvents m_events;
};
} // namespace Ostrel
