#pragma once

// The engine-side bodies of the node part of the engine module "Ostrel": one holder object whose member
// functions the node API binds as module functions and as methods of the node and mixin classes (the
// object a method is called on arrives first). The binding layer checks the arity and converts every
// argument and the result; a body never sees an argument that did not convert.
//
// Conventions of every body:
// - services are reached by their keys through the service provider (each key's first successful look-up
//   is kept, `getService`); a service that is not registered (yet) gives one error line naming the
//   function and the service, and the function's failure value (None, False, 0, an empty list, a zero
//   vector); nothing is dereferenced;
// - a list or a dict result is new at every call, and every script object answered carries one reference
//   for the caller;
// - no script argument is kept beyond the call unless the function says so.

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Params.h"
#include "Kernel/Values/Polygon.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"
#include "Nodes/NodeWeak.h"
#include "ScriptAPI/ScriptFunctionNames.h"

#include <Python.h>

#include <string>
#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

class Animatable;
class Animation;
class Arrow;
class Camera2D;
class Join;
class Layer;
class Scene;
class HotSpot;
class HotSpotImage;
class HotSpotShape;
class Movie;
class Window;
class Node;
class ParticleEmitter;
class RenderCameraInterface;
class ResourceReference;
class ColourValue;
class Shape;
class SoundEmitter;
class Sprite;
class TextField;
class Video;
class Transformation3D;
class ThreadTask;

class NodeScriptMethod
{
public:
    explicit NodeScriptMethod(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}
    // Frees the global mouse handlers that scripts added and never removed, with their callables.
    ~NodeScriptMethod();
    NodeScriptMethod(const NodeScriptMethod&) = delete;
    NodeScriptMethod& operator=(const NodeScriptMethod&) = delete;

    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }

    // The service of the interface's key; null after the error line "<function>: service '<key>' is not
    // registered".
    template <class Interface> Interface* need(const char* function) const
    {
        return needService<Interface>(m_serviceProvider, function);
    }

    // Adds the member as the module function `name` of the current module and remembers the name, so that
    // `detach` can take this holder away from it. False, with one line, when the binding layer refused it.
    template <class M> bool defFunction(const char* name, M member);
    // Takes this holder away from every module function and class method bound to it: calls fail from
    // then on without reaching it. Run before the holder is deleted.
    void detach();

    // --- Transformation3D ---
    // A scale with a zero component is refused with a line and a script error; a NaN counts as non-zero.
    void s_setScale(Transformation3D* transformation, const gx::vec3f& scale);
    void s_removeRelationTransformation(Transformation3D* transformation);

    // --- Animatable ---
    // Plays at the player's time; 0 without a player.
    uint32_t s_play(Animatable* animatable);

    // --- Node ---
    // A child of the type made by the node service, or null.
    Node* s_createChildren(Node* node, const const_string& type);
    PyObject* s_filterTag(Node* node, const const_string& tag);
    gx::vec2f s_getCameraPosition(Node* node, RenderCameraInterface* camera);

    // --- Sprite ---
    const const_string& s_getImageResource(Sprite* sprite);
    void s_setImageResource(Sprite* sprite, const const_string& name);
    gx::vec2f s_getImageSize(Sprite* sprite);
    gx::vec2f s_getLocalImageCenter(Sprite* sprite);
    gx::vec2f s_getWorldImageCenter(Sprite* sprite);

    // --- Animation ---
    const const_string& s_getAnimationResource(Animation* animation);
    void s_setAnimationResource(Animation* animation, const const_string& name);

    // --- TextField ---
    const const_string& s_getResourceFont(TextField* field);
    void s_setResourceFont(TextField* field, const const_string& name);
    std::wstring s_getText(TextField* field);
    void s_setText(TextField* field, const std::wstring& text);

    // --- Hot spots ---
    // The polygon (its outer ring) through the world matrix, brought up to date first.
    Polygon s_getWorldPolygon(HotSpot* hotspot);
    // The mean of the outer ring's distinct points (a closed ring's last point repeats its first); (0, 0)
    // for no point.
    gx::vec2f s_getLocalPolygonCenter(HotSpot* hotspot);
    gx::vec2f s_getWorldPolygonCenter(HotSpot* hotspot);
    const const_string& s_getResourceHIT(HotSpotImage* hotspot);
    void s_setResourceHIT(HotSpotImage* hotspot, const const_string& name);
    const const_string& s_getResourceShape(HotSpotShape* hotspot);
    void s_setResourceShape(HotSpotShape* hotspot, const const_string& name);

    // --- Window ---
    const const_string& s_getResourceWindow(Window* window);
    void s_setResourceWindow(Window* window, const const_string& name);

    // --- SoundEmitter ---
    const const_string& s_getResourceSound(SoundEmitter* emitter);
    void s_setResourceSound(SoundEmitter* emitter, const const_string& name);

    // --- ParticleEmitter ---
    const const_string& s_getResourceEmitterContainer(ParticleEmitter* emitter);
    void s_setResourceEmitterContainer(ParticleEmitter* emitter, const const_string& name);

    // --- Movie ---
    const const_string& s_getResourceMovie(Movie* movie);
    void s_setResourceMovie(Movie* movie, const const_string& name);
    // A new list of one [name, hot spot] list per socket, nested "Movie" layers' sockets after the movie's.
    PyObject* s_getSockets(Movie* movie);
    // The resource's duration, frame duration, last frame index and size; 0 after a line without one.
    float s_getMovieDuration(Movie* movie);
    float s_getMovieFrameDuration(Movie* movie);
    uint32_t s_getMovieFrameCount(Movie* movie);
    gx::vec2f s_getMovieSize(Movie* movie);
    // --- Module functions on resources, movie resources, images, particle containers and hot-spot masks
    // (ScriptResourceFunctions.h binds them). A function that takes a resource's reference gives it back
    // before it answers, so a resource's count and compiled flag are after the call what they were.
    // The resource without compiling it; null after the line "Ostrel.getResourceReference: not exist
    // resource <name>".
    ResourceReference* s_getResourceReference(const const_string& name);
    bool s_hasResource(const const_string& name);
    bool s_validResource(const const_string& name);
    bool s_directResourceCompile(const const_string& name);
    void s_directResourceRelease(const const_string& name);
    // Calls cb with each resource of the category and group that was registered when the visit began, in
    // the resource service's order (only the compiled ones for the second).
    void s_visitResources(const const_string& category, const const_string& group, PyObject* cb);
    void s_visitCompiledResources(const const_string& category, const const_string& group, PyObject* cb);
    bool s_existText(const const_string& key);
    void s_setDefaultResourceFontName(const const_string& name);
    const_string s_getDefaultResourceFontName();
    // Writes the image's texture as PNG into the file group "user"; only an image with a texture.
    void s_writeImageToFile(const const_string& resourceName, const const_string& fileName);
    // Makes a ResourceImageDefault of the file, or gives an existing one the file (compiled again when in
    // use); an existing resource of another type is refused with a line.
    void s_createImageResource(const const_string& resourceName, const const_string& category,
                               const const_string& fileName);
    float s_getResourceMovieDuration(const const_string& resourceName);
    // Whether the movie, or a movie its "Movie" layers name (searched before the layer itself is compared),
    // has a layer of the type and name; a "Movie" layer naming a movie already on the search's path ends
    // the search with one line and false.
    bool s_hasMovieSlot(const const_string& resourceName, const const_string& name);
    bool s_hasMovieSubMovie(const const_string& resourceName, const const_string& name);
    bool s_hasMovieEvent(const const_string& resourceName, const const_string& name);
    bool s_hasMovieSocket(const const_string& resourceName, const const_string& name);
    // {slot layer name: [{"position": vec3f, "time": float}, ...]} of the movie's "MovieSlot" layers, or
    // None.
    PyObject* s_getNullObjectsFromResourceVideo(const const_string& resourceName);
    // {"Emitters": [name, ...], "Atlasses": [{"file": name}, ...]} of the container, or None.
    PyObject* s_visitResourceEmitterContainer(const const_string& resourceName);
    // The size of the mask a compiled hot spot compiled with; (0, 0) otherwise.
    gx::vec2f s_getHotSpotImageSize(HotSpotImage* hotspot);
    // --- Input, picking and platform ---
    // The global mouse handlers scripts add: each holds one reference on its callable.
    class PyGlobalMouseHandlerBase;
    class PyGlobalMouseMoveHandler;
    class PyGlobalMouseHandlerButton;
    class PyGlobalMouseHandlerButtonEnd;
    // Adds the module functions of this block. False, with one line, when one was refused.
    bool defInputFunctions();
    // The id the player's global handle system gave the new handler; 0, with a line, when none was added.
    uint32_t s_addMouseMoveHandler(PyObject* cb);
    uint32_t s_addMouseButtonHandler(PyObject* cb);
    uint32_t s_addMouseButtonHandlerEnd(PyObject* cb);
    // True when the id was a handler of the function's kind. A script handler of the other kind handed
    // back is destroyed too (it hears no more events), with the line and False.
    bool s_removeMouseMoveHandler(uint32_t id);
    bool s_removeMouseButtonHandler(uint32_t id);
    void s_pushMouseMove(uint32_t touchId, const gx::vec2f& position);
    void s_pushMouseButtonEvent(uint32_t touchId, const gx::vec2f& position, uint32_t button, bool isDown);
    gx::vec2f s_getCursorPosition();
    // The arrow's local position clamped to the content; 0 without an arrow.
    float s_getMouseX();
    float s_getMouseY();
    bool s_isKeyDown(int code);
    bool s_isMouseButtonDown(int button);
    void s_setMouseBounded(bool bounded);
    bool s_getMouseBounded();
    void s_blockInput(bool block);
    void s_setMousePickerHandleValue(bool value);
    void s_setInputMouseButtonEventBlock(bool block);
    bool s_getInputMouseButtonEventBlock();
    PyObject* s_pickHotspot(const gx::vec2f& point);
    bool s_testHotspot(HotSpot* a, HotSpot* b);
    Polygon s_polygon_wm(const Polygon& polygon, const gx::mat4f& matrix);
    void s_showKeyboard();
    void s_hideKeyboard();
    void s_platformEvent(const const_string& name, const TMapParams& params);
    bool s_openUrlInDefaultBrowser(const std::wstring& url);
    const const_string& s_getPlatformName();
    // Only a relative path inside the application folder: no root, drive or "..", and no link that leads
    // out of it.
    bool s_loadPlugin(const std::wstring& path);
    void s_cancelTask(ThreadTask* task);
    void s_joinTask(ThreadTask* task);

    // --- Video ---
    const const_string& s_getResourceVideo(Video* video);
    void s_setResourceVideo(Video* video, const const_string& name);

    // --- Tweens, script affectors, timings and schedules (NodeScriptTweens.h) ---
    // Durations come in seconds. A tween answers the affector's id on the node, or 0 on an inactive node
    // (nothing is stopped then); it first stops the node's running tween of its kind, whose callback
    // hears False. Its callback hears (node, id, True) when it completes.
    struct AffectorPools;
    class AffectorScript;
    class MyTimingListener;
    class PyObjectScheduleListener;
    AffectorPools& getAffectorPools();

    uint32_t s_moveTo(Node* node, float time, const gx::vec3f& target, PyObject* cb);
    uint32_t s_velocityTo(Node* node, float speed, const gx::vec3f& dir, PyObject* cb);
    uint32_t s_accMoveTo(Node* node, float time, const gx::vec3f& target, PyObject* cb);
    uint32_t s_bezier2To(Node* node, float time, const gx::vec3f& target, const gx::vec3f& control,
                         PyObject* cb);
    uint32_t s_bezier3To(Node* node, float time, const gx::vec3f& target, const gx::vec3f& control1,
                         const gx::vec3f& control2, PyObject* cb);
    uint32_t s_angleTo(Node* node, float time, float angle, PyObject* cb);
    uint32_t s_accAngleTo(Node* node, float time, float angle, PyObject* cb);
    // A scale with a zero component is refused with a line (0), the running scale tween kept.
    uint32_t s_scaleTo(Node* node, float time, const gx::vec3f& scale, PyObject* cb);
    uint32_t s_colorTo(Node* node, float time, const ColourValue& colour, PyObject* cb);
    uint32_t s_alphaTo(Node* node, float time, float alpha, PyObject* cb);
    void s_moveStop(Node* node);
    void s_angleStop(Node* node);
    void s_scaleStop(Node* node);
    void s_colorStop(Node* node);
    uint32_t s_setPercentVisibilityTo(Shape* shape, float time, const gx::vec4f& percent, PyObject* cb);
    void s_setPercentVisibilityStop(Shape* shape);
    // A new script affector, owned by the answered script object until a node's addAffector takes it.
    PyObject* s_createAffector(PyObject* cb);
    // The player's scene timing manager; 0 without a player.
    uint32_t s_timing(bool portion, bool global, float timing, PyObject* cb);
    void s_timingRemove(uint32_t id);
    // The player's scene schedule manager (the global one for the `Global` forms); 0, false or nothing
    // without a player.
    uint32_t s_schedule(float timing, PyObject* cb);
    void s_scheduleRemove(uint32_t id);
    void s_scheduleRemoveAll();
    void s_scheduleFreeze(uint32_t id, bool freeze);
    void s_scheduleFreezeAll();
    void s_scheduleResumeAll();
    bool s_scheduleIsFreeze(uint32_t id);
    float s_scheduleTime(uint32_t id);
    uint32_t s_scheduleGlobal(float timing, PyObject* cb);
    void s_scheduleGlobalRemove(uint32_t id);
    void s_scheduleGlobalRemoveAll();
    void s_scheduleGlobalFreeze(uint32_t id, bool freeze);
    void s_scheduleGlobalFreezeAll();
    void s_scheduleGlobalResumeAll();
    bool s_scheduleGlobalIsFreeze(uint32_t id);
    float s_scheduleGlobalTime(uint32_t id);

    // --- Module functions over nodes, scenes, the player and the application ---
    // None where a node, a layer or a join is needed gives an error line naming the function, and the
    // function does nothing (its failure value).
    // A node of the type from the node service, parked under its holder of homeless nodes; null when
    // none is made.
    Node* s_createNode(const const_string& type);
    // A node inside its own update or activation is parked and freed later.
    void s_destroyNode(Node* node);
    void s_addHomeless(Node* node);
    // A scene of the prototype, not parked; null when the prototype makes none.
    Scene* s_createScene(const const_string& name);
    // Logs "set current scene '<name>'" and hands the switch to the player (done at its next update).
    void s_setCurrentScene(const const_string& name, bool destroyOld, bool destroyAfterSwitch, PyObject* cb);
    Scene* s_getCurrentScene();
    void s_removeCurrentScene(PyObject* cb);
    // An arrow of the prototype for the player; without one a line and the arrow stays.
    void s_setArrow(const const_string& name);
    Arrow* s_getArrow();
    // The player's arrow becomes the layer's last child.
    void s_setArrowLayer(Layer* layer);
    Camera2D* s_getRenderCamera2D();
    // The begin corner of the render camera's viewport; (0, 0), with a line, without a render camera.
    gx::vec2f s_getCamera2DPosition();
    // Inside the render camera's viewport, its begin corner included and its end corner not.
    bool s_isInViewport(const gx::vec2f& point);
    // Calls cb with every child in child order; cb may change the children, and the walk ends when cb
    // destroys the node.
    void s_visitChild(Node* node, PyObject* cb);
    Join* s_addJoin(Node* left, Node* right, const gx::vec2f& offset);
    void s_removeJoin(Join* join);
    bool s_isJoin(Node* left, Node* right);
    // The partner of every join of the node, in join order.
    PyObject* s_getJoins(Node* node);
    // Begins the scene, renders the game, ends the scene and presents it, each step whatever beginScene
    // answered.
    void s_renderOneFrame();
    void s_quitApplication();
    void s_minimizeWindow();
    void s_setFullscreenMode(bool fullscreen);
    bool s_getFullscreenMode();
    void s_setFixedContentResolution(bool fixed);
    bool s_getFixedContentResolution();
    Resolution s_getCurrentResolution();
    Resolution s_getContentResolution();
    Viewport s_getGameViewport();
    // Textures are always filtered: the first does nothing, the second answers true.
    void s_enableTextureFiltering(bool enable);
    bool s_isTextureFilteringEnabled();
    bool s_hasGameParam(const const_string& name);
    // The parameter's text, or None without a line when the game has no such parameter; the number
    // readers answer None too for a text that does not read as their number.
    PyObject* s_getGameParam(const const_string& name);
    PyObject* s_getGameParamInt(const const_string& name);
    PyObject* s_getGameParamFloat(const const_string& name);
    PyObject* s_getGameParamBool(const const_string& name);
    float s_getTimingFactor();
    void s_setTimingFactor(float factor);

private:
    template <class H> uint32_t addMouseHandler_(const char* function, PyObject* cb);
    template <class H> bool removeMouseHandler_(const char* function, const char* line, uint32_t id);
    // False, after the line "<function>: <what> is None", for a null object.
    bool given(const void* object, const char* function, const char* what) const;
    // The player's render camera's viewport, or null after a line.
    const Viewport* renderViewport(const char* function) const;
    // The game's parameter text when the game has it, else null (without the game's line).
    const std::wstring* gameParam(const char* function, const const_string& name) const;

    // Destroys the arrow setArrow made last, if it still lives (the holder's end).
    void releaseScriptArrow_();

    ServiceProviderInterface* m_serviceProvider;
    ScriptFunctionNames m_functions;
    // The arrow setArrow made last: the script API owns the arrows it makes, so the one a later setArrow
    // replaces, and the last one at the holder's end, are destroyed (the game owns its default arrow).
    NodeWeak m_scriptArrow;
    // The script handlers added and not yet removed.
    std::vector<PyGlobalMouseHandlerBase*> m_mouseHandlers;
    // Made at the first tween or script affector; released with the holder (NodeScriptTweens.h), the
    // pools staying until their last affector is back.
    struct AffectorPoolsRef
    {
        AffectorPools* pools = nullptr;
        AffectorPoolsRef() = default;
        AffectorPoolsRef(const AffectorPoolsRef&) = delete;
        AffectorPoolsRef& operator=(const AffectorPoolsRef&) = delete;
        ~AffectorPoolsRef();
    };
    AffectorPoolsRef m_affectorPools;
};

template <class M> bool NodeScriptMethod::defFunction(const char* name, M member)
{
    return m_functions.def(m_serviceProvider, "NodeScriptMethod", name, this, member);
}
} // namespace Ostrel
