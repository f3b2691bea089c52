/*
 * Runs the current scene together with the arrow, render camera, joins, and the schedule and
 * timing managers. Scene changes are only recorded when asked for; update carries them out, and
 * tick and render then work on whatever scene is current. Scene, arrow and camera sit behind
 * handles that can turn null whenever script or a node handler runs, so the code reads them again
 * after such calls. init must succeed before the player has an arrow and camera to work with, and
 * finalize gives back what init made except the two manager factories, which last until the
 * destructor.
 */
#include "Game/Player.h"

#include "Kernel/Core/Factory.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Nodes/Arrow.h"
#include "Nodes/Camera2D.h"
#include "Nodes/GlobalHandleSystem.h"
#include "Nodes/Join.h"
#include "Nodes/MousePickerSystem.h"
#include "Nodes/Scene.h"
#include "Nodes/TextField.h"
#include "Resources/ResourceFont.h"
#include "Resources/ResourceServiceInterface.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/ScriptServiceInterface.h"
#include "Services/Consts.h"
#include "Services/InputServiceInterface.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/ScheduleManagerInterface.h"
#include "Services/TimingManagerInterface.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Ostrel
{
namespace
{
// Settling passes per tick; each sweeps the joins forwards and then backwards.
constexpr int MaxJoinPasses = 9;
// In the unit of the timing passed to tick; the frame count is read once per such period.
constexpr double FpsPeriod = 1000.0;

// Script passes None for "no callback", which counts the same as a null pointer here.
bool isCallback(PyObject* cb)
{
    return cb != nullptr && !Sapline::is_none(cb);
}

// Takes the callback out of its slot: the caller releases it.
PyObject* takeCallback(PyObject*& slot)
{
    // The slot is emptied before the callback is used, so a new request made from inside it can
    // store its own without clashing.
    PyObject* cb = slot;
    slot = nullptr;
    return cb;
}

// Calls cb with two arguments, the scene's script object (None without a scene or without such an
// object) and the end flag. It doesn't release cb, since a scene switch calls the same callback
// several times.
void callSceneCallback(ServiceProviderInterface* provider, PyObject* cb, Scene* scene, bool end)
{
    if (cb == nullptr)
    {
        return;
    }
    PyObject* embed = scene != nullptr ? scene->getEmbed() : nullptr;
    PyObject* argument = embed != nullptr ? embed : Sapline::get_none();
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(provider);
    if (script != nullptr)
    {
        script->callFunction(cb, "(OO)", argument, Sapline::get_bool(end));
    }
    else
    {
        Sapline::call(cb, "(OO)", argument, Sapline::get_bool(end));
    }
}
} // namespace

Player::Player() = default;

Player::~Player()
{
    // A player that was never finalised still gives its managers back before their factories go.
    destroyManagers_();
    clearJoins_();
    delete m_mousePickerSystem;
    delete m_globalHandleSystem;
    delete m_scheduleManagerFactory;
    delete m_timingManagerFactory;
}

// Records the request and returns; the work happens in updateChangeScene_ on the next update.
// Returns false and changes nothing while another switch is waiting. A waiting removal is
// cancelled, as only one of the two may be pending.
bool Player::setCurrentScene(const const_string& name, bool destroyOld, bool destroyAfterSwitch, PyObject* cb)
{
    if (m_switchScene)
    {
        return false;
    }
    m_switchSceneName = name;
    // Assigned either way: a flag left from a cancelled switch would turn this one into a restart.
    Scene* scene = getCurrentScene();
    m_restartScene = scene != nullptr && scene->getName() == name;
    m_destroyAfterSwitch = destroyAfterSwitch;
    m_switchScene = true;
    m_removeScene = false;
    m_destroyOldScene = destroyOld;
    if (isCallback(cb))
    {
        // The new reference is taken before the old one is dropped: if both are the same object,
        // the reverse order could free it in between.
        Sapline::incref(cb);
        Sapline::decref(m_changeSceneCb);
        m_changeSceneCb = cb;
    }
    return true;
}

// Mirror of setCurrentScene: it records the removal for the next update, cancels a waiting switch,
// and returns false if a removal is already waiting.
bool Player::removeCurrentScene(PyObject* cb)
{
    if (m_removeScene)
    {
        return false;
    }
    m_switchScene = false;
    m_removeScene = true;
    if (isCallback(cb))
    {
        Sapline::incref(cb);
        Sapline::decref(m_removeSceneCb);
        m_removeSceneCb = cb;
    }
    return true;
}

// The old arrow is disabled but not destroyed. The new one is enabled only if a scene is current;
// otherwise the next scene switch enables it. Null is accepted and leaves the player and the
// picker without an arrow.
void Player::setArrow(Arrow* arrow)
{
    if (Arrow* old = getArrow())
    {
        old->disable();
    }
    m_arrow = arrow;
    // Read again after each call that may run a handler: a handler may destroy the arrow.
    if (m_scene && getArrow() != nullptr)
    {
        getArrow()->enable();
    }
    if (Arrow* current = getArrow())
    {
        current->setContentResolution(m_contentResolution);
        current->setCurrentResolution(m_currentResolution);
    }
    if (m_mousePickerSystem != nullptr)
    {
        m_mousePickerSystem->setArrow(getArrow());
    }
}

// The cast holds because setArrow puts nothing but an Arrow into the handle. The result may be
// null, so don't keep it across a call that can run handlers.
Arrow* Player::getArrow() const
{
    return static_cast<Arrow*>(m_arrow.get());
}

Scene* Player::getCurrentScene() const
{
    return static_cast<Scene*>(m_scene.get());
}

MousePickerSystemInterface* Player::getMousePickerSystem() const
{
    return m_mousePickerSystem;
}

GlobalHandleSystemInterface* Player::getGlobalHandleSystem() const
{
    return m_globalHandleSystem;
}

// The player owns the join. The returned pointer is good until removeJoin, until one of its nodes
// makes it invalid and the next tick sweeps it out, or until a scene change clears the list.
Join* Player::addJoin(Node* left, Node* right, const gx::vec2f& offset)
{
    if (left == nullptr || right == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Player::addJoin invalid node");
        return nullptr;
    }
    Join* join = new (std::nothrow) Join(left, right, offset);
    if (join == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Player::addJoin out of memory");
        return nullptr;
    }
    join->initialize();
    m_joins.push_back(join);
    return join;
}

// Searches by address without reading through the pointer, so null or a join that isn't in the
// list is ignored.
void Player::removeJoin(Join* join)
{
    auto found = std::find(m_joins.begin(), m_joins.end(), join);
    if (found == m_joins.end())
    {
        return;
    }
    m_joins.erase(found);
    delete join;
}

// Direction counts: after addJoin(a, b), isJoin(a, b) is true and isJoin(b, a) is false.
bool Player::isJoin(Node* left, Node* right) const
{
    if (left == nullptr || right == nullptr)
    {
        return false;
    }
    return std::any_of(m_joins.begin(), m_joins.end(), [left, right](const Join* join) {
        return join->isValid() && join->getLeft() == left && join->getRight() == right;
    });
}

// Appends to out without clearing it, and looks at both ends. With joins A-B and C-A, asking for A
// adds B and then C; two joins between the same nodes add the partner twice.
void Player::getJoins(Node* node, std::vector<Node*>& out) const
{
    if (node == nullptr)
    {
        return;
    }
    for (const Join* join : m_joins)
    {
        if (!join->isValid())
        {
            continue;
        }
        if (join->getLeft() == node)
        {
            out.push_back(join->getRight());
        }
        else if (join->getRight() == node)
        {
            out.push_back(join->getLeft());
        }
    }
}

void Player::toggleDebugText()
{
    // Steps through 0, 1, 2 and back to 0. In 0 the text is hidden, in 1 it is shown with the
    // renderer's debug mode on, and in 2 it is shown with that mode off.
    m_showDebugText = (m_showDebugText + 1) % 3;
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render != nullptr)
    {
        render->enableDebugMode(m_showDebugText == 1);
    }
}

// Creates only what is still null, so it can be called again after a failure or after finalize. A
// false return keeps what was made up to that point.
bool Player::init(Arrow* arrow, const Resolution& contentResolution, const Resolution& currentResolution)
{
    if (m_mousePickerSystem == nullptr)
    {
        m_mousePickerSystem = new MousePickerSystem(m_serviceProvider);
    }
    if (m_globalHandleSystem == nullptr)
    {
        m_globalHandleSystem = new GlobalHandleSystem(m_serviceProvider);
    }
    if (m_scheduleManagerFactory == nullptr)
    {
        m_scheduleManagerFactory = createScheduleManagerFactory();
    }
    if (m_timingManagerFactory == nullptr)
    {
        m_timingManagerFactory = createTimingManagerFactory();
    }
    if (m_scheduleManager == nullptr)
    {
        m_scheduleManager = createScheduleManager(m_scheduleManagerFactory, m_serviceProvider);
    }
    if (m_scheduleManagerGlobal == nullptr)
    {
        m_scheduleManagerGlobal = createScheduleManager(m_scheduleManagerFactory, m_serviceProvider);
    }
    if (m_timingManager == nullptr)
    {
        m_timingManager = createTimingManager(m_timingManagerFactory, m_serviceProvider);
    }
    if (m_timingManagerGlobal == nullptr)
    {
        m_timingManagerGlobal = createTimingManager(m_timingManagerFactory, m_serviceProvider);
    }
    // Stored before setArrow below, which passes both resolutions on to the arrow.
    m_contentResolution = contentResolution;
    m_currentResolution = currentResolution;

    if (arrow == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Player::init default arrow not found");
        return false;
    }

    NodeServiceInterface* nodes = getService<NodeServiceInterface>(m_serviceProvider);
    Consts* consts = getService<Consts>(m_serviceProvider);
    if (nodes == nullptr || consts == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Player::init no node service");
        return false;
    }
    if (getRenderCamera() == nullptr)
    {
        auto* camera = dynamic_cast<Camera2D*>(static_cast<Node*>(nodes->createNode(consts->c_Camera2D)));
        if (camera == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("Player::init can't create render camera");
            return false;
        }
        camera->setRenderTarget(consts->c_Window);
        camera->setViewport(Viewport(0.f, 0.f, static_cast<float>(contentResolution.getWidth()),
                                     static_cast<float>(contentResolution.getHeight())));
        camera->enable();
        setRenderCamera(camera);
    }
    setArrow(arrow);
    return true;
}

// Holding a camera here doesn't destroy the one held before; finalize destroys the one that is
// held at the end.
void Player::setRenderCamera(Camera2D* camera)
{
    m_renderCamera.reset(camera);
}

Camera2D* Player::getRenderCamera() const
{
    return static_cast<Camera2D*>(m_renderCamera.get());
}

void Player::finalize()
{
    // Lets a scene switch that is still on the stack notice that a callback finalised the player;
    // see finalized in updateChangeScene_.
    ++m_finalizeCount;
    if (Scene* scene = getCurrentScene())
    {
        // Cleared before the destroy, so handlers that it runs find no current scene.
        m_scene.reset(nullptr);
        scene->destroy();
    }
    Sapline::decref(takeCallback(m_removeSceneCb));
    Sapline::decref(takeCallback(m_changeSceneCb));
    if (Camera2D* camera = getRenderCamera())
    {
        m_renderCamera.reset(nullptr);
        camera->destroy();
    }
    if (m_mousePickerSystem != nullptr)
    {
        m_mousePickerSystem->setArrow(nullptr);
    }
    delete m_mousePickerSystem;
    m_mousePickerSystem = nullptr;
    delete m_globalHandleSystem;
    m_globalHandleSystem = nullptr;
    destroyManagers_();
    clearJoins_();
}

// Changes the scene first, so that picking works on the scene which is about to be shown. A
// removal asked for during the switch waits for the next update. Returns true on every path.
bool Player::update()
{
    if (m_switchScene)
    {
        updateChangeScene_();
    }
    else if (m_removeScene)
    {
        updateRemoveScene_();
    }
    if (m_mousePickerSystem != nullptr)
    {
        m_mousePickerSystem->beginTrap();
        InputServiceInterface* input = getService<InputServiceInterface>(m_serviceProvider);
        if (input != nullptr)
        {
            m_mousePickerSystem->update(input->getCursorPosition());
        }
    }
    if (m_globalHandleSystem != nullptr)
    {
        m_globalHandleSystem->update();
    }
    return true;
}

// The callback normally hears of a switch three times: (None, false) once the old scene is dealt
// with, (scene, false) when the new one exists, and (scene, true) when it is enabled. If no scene
// can be made, the second call is again (None, false) and there is no third.
void Player::updateChangeScene_()
{
    // The old scene, the arrow and the new scene are held by weak handles: a callback, a scene handler or a
    // stopped schedule may destroy any of them. The name and the callback of this switch are taken first,
    // so a switch that those ask for waits for the next update with its own.
    NodeWeak oldScene(getCurrentScene());
    m_scene.reset(nullptr);
    // Lowered before any handler runs, because setCurrentScene refuses requests while it is set.
    m_switchScene = false;
    if (m_restartScene && oldScene)
    {
        m_restartScene = false;
        m_switchSceneName = oldScene->getName();
    }
    const const_string name = m_switchSceneName;
    const bool destroyOld = m_destroyOldScene;
    const bool destroyAfterSwitch = m_destroyAfterSwitch;
    PyObject* cb = takeCallback(m_changeSceneCb);
    const uint32_t finalizeCount = m_finalizeCount;
    // When it answers true it has also released cb, so the caller must return at once and neither
    // use cb nor ask again. finalize can't release this callback, as it has already left its slot.
    auto finalized = [this, finalizeCount, cb]() {
        if (m_finalizeCount == finalizeCount)
        {
            return false;
        }
        Sapline::decref(cb);
        return true;
    };

    if (Arrow* arrow = getArrow())
    {
        // Takes the arrow out of its parent before the old scene may be destroyed.
        arrow->removeFromParent();
        arrow->disable();
    }
    // Only the scene's own managers are emptied here; the global pair keeps its entries from one
    // scene to the next.
    if (m_scheduleManager != nullptr)
    {
        m_scheduleManager->removeAll();
    }
    if (m_timingManager != nullptr)
    {
        m_timingManager->removeAll(false);
    }
    // The two flags choose one of two places for the destroy: here, or below once homeless nodes
    // and the picker have been cleared. Both come before the new scene is made. Without destroyOld
    // the scene is just let go, and whoever holds it must deal with it.
    if (oldScene && destroyOld && !destroyAfterSwitch)
    {
        oldScene->destroy();
    }
    NodeServiceInterface* nodes = getService<NodeServiceInterface>(m_serviceProvider);
    if (nodes != nullptr)
    {
        nodes->clearHomeless();
    }
    if (m_mousePickerSystem != nullptr)
    {
        m_mousePickerSystem->clear();
    }
    if (oldScene && destroyOld && destroyAfterSwitch)
    {
        oldScene->destroy();
    }
    clearJoins_();
    if (finalized())
    {
        return;
    }

    callSceneCallback(m_serviceProvider, cb, nullptr, false);
    if (finalized())
    {
        return;
    }

    Scene* made = nullptr;
    PrototypeServiceInterface* prototypes = getService<PrototypeServiceInterface>(m_serviceProvider);
    Consts* consts = getService<Consts>(m_serviceProvider);
    if (prototypes != nullptr && consts != nullptr)
    {
        Factorable* object = prototypes->generatePrototype(consts->c_Scene, name);
        made = dynamic_cast<Scene*>(object);
        if (object != nullptr && made == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("Player::updateChangeScene prototype %s is not a scene", name.c_str());
            // The prototype made something that isn't a scene; nobody else holds it, so it is
            // destroyed here.
            object->destroy();
        }
    }
    if (made == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Player::updateChangeScene scene not found %s", name.c_str());
        callSceneCallback(m_serviceProvider, cb, nullptr, false);
        Sapline::decref(cb);
        return;
    }
    // Set before the callback, so that script asking for the current scene from there already gets
    // the new one.
    m_scene.reset(made);
    NodeWeak scene(made);
    callSceneCallback(m_serviceProvider, cb, made, false);
    if (finalized())
    {
        // Nothing else will free the scene this switch made.
        if (scene)
        {
            scene->destroy();
        }
        return;
    }
    // The callback may have destroyed the scene, which empties the weak handle; the steps below
    // test it again for the same reason.
    if (scene)
    {
        scene->enable();
    }
    if (finalized())
    {
        if (scene)
        {
            scene->destroy();
        }
        return;
    }
    if (Arrow* arrow = getArrow(); arrow != nullptr && scene)
    {
        arrow->enable();
    }
    if (scene)
    {
        callSceneCallback(m_serviceProvider, cb, static_cast<Scene*>(scene.get()), true);
    }
    Sapline::decref(cb);
    // A handler may have asked for another switch by now, and clearing the name then would lose
    // the target of that request.
    if (!m_switchScene)
    {
        m_switchSceneName = const_string::none();
    }
}

void Player::updateRemoveScene_()
{
    m_removeScene = false;
    // Taken first: a removal asked while the scene goes keeps its own callback for the next update.
    PyObject* cb = takeCallback(m_removeSceneCb);
    if (Scene* current = getCurrentScene())
    {
        NodeWeak scene(current);
        if (Arrow* arrow = getArrow())
        {
            arrow->removeFromParent();
            arrow->disable();
        }
        if (m_scheduleManager != nullptr)
        {
            m_scheduleManager->removeAll();
        }
        if (m_timingManager != nullptr)
        {
            m_timingManager->removeAll(false);
        }
        if (m_mousePickerSystem != nullptr)
        {
            m_mousePickerSystem->clear();
        }
        // Unlike a switch, a removal also clears the global handlers.
        if (m_globalHandleSystem != nullptr)
        {
            m_globalHandleSystem->clear();
        }
        NodeServiceInterface* nodes = getService<NodeServiceInterface>(m_serviceProvider);
        if (nodes != nullptr)
        {
            nodes->clearHomeless();
        }
        // The clean-up above may have run handlers that destroyed the scene or finalised the
        // player, so it is released only if it is still the current one.
        if (scene && scene.get() == m_scene.get())
        {
            m_scene.reset(nullptr);
            scene->release();
        }
        clearJoins_();
    }
    // Called without arguments, even if there was no scene to remove.
    if (cb != nullptr)
    {
        ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
        if (script != nullptr)
        {
            script->callFunction(cb, "()");
        }
        else
        {
            Sapline::call(cb, "()");
        }
        Sapline::decref(cb);
    }
}

// Advances everything by one step in a fixed order: camera, arrow, scene, joins, then the
// managers. The manager pointers are tested one by one, as a callback run by an earlier step may
// finalise the player and null them.
void Player::tick(float timing)
{
    m_fpsTime += timing;
    // One NaN or infinite timing would otherwise stay in the sum for good, and the frame count
    // would not be read properly again.
    if (!std::isfinite(m_fpsTime))
    {
        m_fpsTime = 0.0;
    }
    if (m_fpsTime >= FpsPeriod)
    {
        RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
        if (render != nullptr)
        {
            m_fps = render->getDebugInfo().frameCount;
            render->resetFrameCount();
        }
        // Keeps the part beyond the period: 990 plus a tick of 25 gives 1015, and 15 is carried
        // over. A single tick of 2500 still reads the count once and leaves 500.
        m_fpsTime = std::fmod(m_fpsTime, FpsPeriod);
    }

    // The time at the start of the step. With m_time at 100 and a timing of 16, everyone is given
    // 100 and 16, and m_time becomes 116 at the end.
    const float current = static_cast<float>(m_time);
    if (Camera2D* camera = getRenderCamera())
    {
        camera->update(current, timing);
    }
    if (getArrow() != nullptr)
    {
        getArrow()->update(current, timing);
    }
    if (Scene* scene = getCurrentScene())
    {
        scene->update(current, timing);
    }
    // Comes after the scene's update, so joined nodes settle on this step's positions. A move made
    // later by a schedule or timing callback is settled on the next tick.
    updateJoins_();
    if (m_scheduleManager != nullptr)
    {
        m_scheduleManager->update(current, timing);
    }
    if (m_scheduleManagerGlobal != nullptr)
    {
        m_scheduleManagerGlobal->update(current, timing);
    }
    if (m_timingManager != nullptr)
    {
        m_timingManager->update(current, timing);
    }
    if (m_timingManagerGlobal != nullptr)
    {
        m_timingManagerGlobal->update(current, timing);
    }
    m_time += timing;
}

// Repeats until a pass moves nothing or the limit is reached, so a ring of joins that can't agree
// still ends. Join::update must not add or remove joins, as that would break the iteration over
// m_joins.
void Player::updateJoins_()
{
    removeDeadJoins_();
    for (int pass = 0; pass != MaxJoinPasses && !m_joins.empty(); ++pass)
    {
        bool moved = false;
        for (Join* join : m_joins)
        {
            // The update stands on the left of the || on purpose: with moved first, the remaining
            // joins would be skipped after the first one that moved.
            moved = join->update() || moved;
        }
        // With joins A-B and B-C, the forward sweep can carry a shift of A through to C in one go,
        // and this one a shift of C back to A.
        for (auto join = m_joins.rbegin(); join != m_joins.rend(); ++join)
        {
            moved = (*join)->update() || moved;
        }
        if (!moved)
        {
            break;
        }
    }
}

void Player::removeDeadJoins_()
{
    // Partitioning keeps all pointers, with the dead ones at the tail, so they can be deleted.
    // std::remove_if would leave unspecified values there. The live joins keep their order, on
    // which the sweeps depend.
    auto dead = std::stable_partition(m_joins.begin(), m_joins.end(), [](const Join* join) { return join->isValid(); });
    for (auto join = dead; join != m_joins.end(); ++join)
    {
        delete *join;
    }
    m_joins.erase(dead, m_joins.end());
}

void Player::clearJoins_()
{
    // The list is emptied before the first delete, so no dangling join can be reached through
    // m_joins meanwhile.
    std::vector<Join*> joins;
    joins.swap(m_joins);
    for (Join* join : joins)
    {
        delete join;
    }
}

// Empties each slot before destroying its manager, so code run by the destroy finds null there. A
// second call does nothing, which lets both finalize and the destructor use it.
void Player::destroyManagers_()
{
    for (ScheduleManagerInterface** manager : {&m_scheduleManager, &m_scheduleManagerGlobal})
    {
        if (*manager != nullptr)
        {
            ScheduleManagerInterface* made = *manager;
            *manager = nullptr;
            made->destroy();
        }
    }
    for (TimingManagerInterface** manager : {&m_timingManager, &m_timingManagerGlobal})
    {
        if (*manager != nullptr)
        {
            TimingManagerInterface* made = *manager;
            *manager = nullptr;
            made->destroy();
        }
    }
}

void Player::render()
{
    // Nothing is drawn while a switch is waiting, not even the arrow or the debug text.
    if (m_switchScene)
    {
        return;
    }
    ApplicationInterface* application = getService<ApplicationInterface>(m_serviceProvider);
    const unsigned int debugMask = application != nullptr ? application->getDebugMask() : 0;
    const RenderCameraInterface* camera = getRenderCamera();
    if (Scene* scene = getCurrentScene())
    {
        scene->render(camera, debugMask);
    }
    // An arrow that has a parent is left to that parent to draw; drawing it here as well would
    // show it twice.
    if (getArrow() != nullptr && getArrow()->getParent() == nullptr)
    {
        getArrow()->render(camera, debugMask);
    }
    if (m_showDebugText == 0 || m_debugText == nullptr)
    {
        return;
    }
    m_debugText->setText(makeDebugText());
    Viewport viewport;
    float aspect = 0.f;
    if (application != nullptr)
    {
        application->getGameViewport(aspect, viewport);
    }
    m_debugText->setLocalPosition(gx::vec3f(viewport.begin.x, viewport.begin.y, 0.f));
    m_debugText->render(camera, debugMask);
}

// Makes the debug text once and returns early if it already exists. A missing font doesn't stop
// this: the text field is then given a null font.
void Player::initializeRenderResources()
{
    NodeServiceInterface* nodes = getService<NodeServiceInterface>(m_serviceProvider);
    Consts* consts = getService<Consts>(m_serviceProvider);
    if (nodes == nullptr || consts == nullptr || m_debugText != nullptr)
    {
        return;
    }
    m_debugText = dynamic_cast<TextField*>(static_cast<Node*>(nodes->createNode(consts->c_TextField)));
    if (m_debugText == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Player::initializeRenderResources can't create text field");
        return;
    }
    ResourceServiceInterface* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    ResourceReference* font =
        resources != nullptr ? resources->getResourceReference(consts->c_ConsoleFont) : nullptr;
    m_debugText->setResourceFont(dynamic_cast<ResourceFont*>(font));
    m_debugText->enable();
}

void Player::finalizeRenderResources()
{
    if (m_debugText != nullptr)
    {
        TextField* text = m_debugText;
        // Cleared before the destroy, so that render and a later initializeRenderResources see no
        // text field.
        m_debugText = nullptr;
        text->destroy();
    }
}

// Returns false for a null out, or with *out set to null when memory runs out. The new player
// still needs init, and is given back through destroyPlayer.
bool createPlayer(Player** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new (std::nothrow) Player();
    return *out != nullptr;
}

// Accepts null, for which delete does nothing.
void destroyPlayer(Player* player)
{
    delete player;
}
} // namespace Ostrel
