// The module functions over nodes and their children, scenes, the arrow, the render camera, node joins
// and the drawing of one frame.

#include "ScriptAPI/NodeScriptMethod.h"

#include "Nodes/Arrow.h"
#include "Nodes/Camera2D.h"
#include "Nodes/Join.h"
#include "Nodes/Layer.h"
#include "Nodes/Node.h"
#include "Nodes/NodeWeak.h"
#include "Nodes/PlayerServiceInterface.h"
#include "Nodes/Scene.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/GameServiceInterface.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "Services/Consts.h"
#include "Services/NodeServiceInterface.h"
#include "Services/PrototypeServiceInterface.h"
#include "Services/RenderServiceInterface.h"

namespace Ostrel
{
// The shared test for arguments and for objects fetched from the player. It takes a plain pointer
// so that any node, layer, join or camera fits, and builds its line from both texts, as in
// "destroyNode: the node is None".
bool NodeScriptMethod::given(const void* object, const char* function, const char* what) const
{
    if (object == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("%s: %s is None", function, what);
        return false;
    }
    return true;
}

Node* NodeScriptMethod::s_createNode(const const_string& type)
{
    NodeServiceInterface* nodes = need<NodeServiceInterface>("createNode");
    if (nodes == nullptr)
    {
        return nullptr;
    }
    // The service answers with a more general type, so the cast decides whether the script gets a
    // node at all.
    auto* node = dynamic_cast<Node*>(nodes->createNode(type));
    if (node == nullptr)
    {
        // The node and prototype services said why.
        return nullptr;
    }
    // The new node has no parent yet, so it is handed to the node service as homeless before the
    // script sees it. A script that wants it in a scene attaches it afterwards.
    nodes->addHomeless(node);
    return node;
}

void NodeScriptMethod::s_destroyNode(Node* node)
{
    if (given(node, "destroyNode", "the node"))
    {
        // A node inside its own update or activation is parked by the node and freed later.
        node->destroy();
    }
}

void NodeScriptMethod::s_addHomeless(Node* node)
{
    NodeServiceInterface* nodes = need<NodeServiceInterface>("addHomeless");
    // The service is tested first, so when it is missing the node is not examined and no second
    // line is logged.
    if (nodes != nullptr && given(node, "addHomeless", "the node"))
    {
        nodes->addHomeless(node);
    }
}

Scene* NodeScriptMethod::s_createScene(const const_string& name)
{
    PrototypeServiceInterface* prototypes = need<PrototypeServiceInterface>("createScene");
    // Holds the category names under which prototypes are looked up; here it supplies the one for
    // scenes.
    Consts* consts = need<Consts>("createScene");
    if (prototypes == nullptr || consts == nullptr)
    {
        return nullptr;
    }
    Factorable* made = prototypes->generatePrototype(consts->c_Scene, name);
    // A prototype is found by category and name, and neither proves the type of what it makes, so
    // the object is checked here.
    auto* scene = dynamic_cast<Scene*>(made);
    if (scene == nullptr && made != nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("createScene: the prototype '%s' made no scene", name.c_str());
        // An object of the wrong type is not returned to anyone, so it is destroyed here. When
        // nothing was made, this branch is skipped and null is returned without a further line.
        made->destroy();
    }
    return scene;
}

void NodeScriptMethod::s_setCurrentScene(const const_string& name, bool destroyOld, bool destroyAfterSwitch,
                                         PyObject* cb)
{
    // Logged before the player is looked up, so the request is in the log even when no switch can
    // follow.
    LOGGER_INFO(m_serviceProvider)("set current scene '%s'", name.c_str());
    PlayerServiceInterface* player = need<PlayerServiceInterface>("setCurrentScene");
    if (player != nullptr)
    {
        // A switch already pending keeps its own request; the refusal is not reported.
        player->setCurrentScene(name, destroyOld, destroyAfterSwitch, cb);
    }
}

Scene* NodeScriptMethod::s_getCurrentScene()
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>("getCurrentScene");
    return player != nullptr ? player->getCurrentScene() : nullptr;
}

void NodeScriptMethod::s_removeCurrentScene(PyObject* cb)
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>("removeCurrentScene");
    if (player != nullptr)
    {
        player->removeCurrentScene(cb);
    }
}

// Makes an arrow from its prototype and gives it to the player. The order matters: everything that
// can fail comes first, so a bad name or a missing service leaves the present arrow in use, and
// the old arrow is destroyed only after the player has been given the new one.
void NodeScriptMethod::s_setArrow(const const_string& name)
{
    PrototypeServiceInterface* prototypes = need<PrototypeServiceInterface>("setArrow");
    PlayerServiceInterface* player = need<PlayerServiceInterface>("setArrow");
    Consts* consts = need<Consts>("setArrow");
    if (prototypes == nullptr || player == nullptr || consts == nullptr)
    {
        return;
    }
    Factorable* made = prototypes->generatePrototype(consts->c_Arrow, name);
    auto* arrow = dynamic_cast<Arrow*>(made);
    if (arrow == nullptr)
    {
        if (made != nullptr)
        {
            // The prototype made something that is not an arrow; it has no other holder and goes
            // at once.
            made->destroy();
        }
        LOGGER_ERROR(m_serviceProvider)("Error: can't setup arrow '%s'", name.c_str());
        return;
    }
    // The earlier arrow must be read before the member is overwritten, or there would be no way
    // left to destroy it.
    Node* replaced = m_scriptArrow.get();
    m_scriptArrow = arrow;
    player->setArrow(arrow);
    // The arrow this function made before is no one's once the player has another.
    if (replaced != nullptr && replaced != arrow && player->getArrow() != replaced)
    {
        // With arrow A made by an earlier call and B by this one, the player now answers B and A
        // is destroyed. If the player still answered A, A would be kept, since destroying it would
        // leave the player pointing at a freed node.
        replaced->destroy();
    }
}

// Gives up the arrow made by s_setArrow, and only that one: an arrow the player got by another way
// is not touched. With no such arrow it does nothing, so calling it twice is harmless.
void NodeScriptMethod::releaseScriptArrow_()
{
    Node* arrow = m_scriptArrow.get();
    if (arrow == nullptr)
    {
        return;
    }
    // Cleared before the destruction, so that nothing reached from there finds the arrow through
    // this member.
    m_scriptArrow.reset(nullptr);
    // A player still there stops pointing at it first.
    PlayerServiceInterface* player = getService<PlayerServiceInterface>(m_serviceProvider);
    // The player may have been given another arrow in the meantime; that one must stay set.
    if (player != nullptr && player->getArrow() == arrow)
    {
        player->setArrow(nullptr);
    }
    // Last, once neither this object nor the player refers to it.
    arrow->destroy();
}

Arrow* NodeScriptMethod::s_getArrow()
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>("getArrow");
    return player != nullptr ? player->getArrow() : nullptr;
}

void NodeScriptMethod::s_setArrowLayer(Layer* layer)
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>("setArrowLayer");
    // A failing call logs about the first thing that is wrong and stops: the layer is looked at
    // only when there is a player.
    if (player == nullptr || !given(layer, "setArrowLayer", "the layer"))
    {
        return;
    }
    // The player may have no arrow yet, so it is checked like an argument, though the script did
    // not pass it.
    Arrow* arrow = player->getArrow();
    if (given(arrow, "setArrowLayer", "the player's arrow"))
    {
        // Only the arrow's place in the node tree changes; it remains the player's arrow.
        layer->addChildren(arrow);
    }
}

Camera2D* NodeScriptMethod::s_getRenderCamera2D()
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>("getRenderCamera2D");
    return player != nullptr ? player->getRenderCamera() : nullptr;
}

// The common way to the render camera's viewport for the position and the point test. The caller
// passes its own script name so that the log names the function the script called. Null means that
// the player or its camera is missing.
const Viewport* NodeScriptMethod::renderViewport(const char* function) const
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>(function);
    if (player == nullptr)
    {
        return nullptr;
    }
    const Camera2D* camera = player->getRenderCamera();
    if (!given(camera, function, "the player's render camera"))
    {
        return nullptr;
    }
    // Points into the camera, so it is good only while that camera lives. Callers read it at once
    // and do not keep it.
    return &camera->getViewport();
}

gx::vec2f NodeScriptMethod::s_getCamera2DPosition()
{
    const Viewport* viewport = renderViewport("getCamera2DPosition");
    // The position is the viewport's begin corner, not its centre. It is also (0, 0) when there is
    // no camera.
    return viewport != nullptr ? viewport->begin : gx::vec2f(0.f, 0.f);
}

// With a viewport from (0, 0) to (1024, 768), the point (0, 0) is inside and (1024, 100) is
// outside. Two viewports side by side therefore never both claim a point on their shared edge.
// Without a camera every point counts as outside.
bool NodeScriptMethod::s_isInViewport(const gx::vec2f& point)
{
    const Viewport* viewport = renderViewport("isInViewport");
    if (viewport == nullptr)
    {
        return false;
    }
    // The begin corner is inside, the end corner is not.
    return viewport->begin.x <= point.x && point.x < viewport->end.x && viewport->begin.y <= point.y &&
           point.y < viewport->end.y;
}

void NodeScriptMethod::s_visitChild(Node* node, PyObject* cb)
{
    if (!given(node, "visitChild", "the node"))
    {
        return;
    }
    // The walk keeps a placeholder in the child list while cb runs, so cb may detach, destroy or add
    // children; it ends at once when cb destroyed the node itself (its list went with it).
    NodeWeak alive(node);
    // The node hands out its children as a constant list, but this walk has to put its placeholder
    // in, so the constness is cast away here.
    const_cast<TListNodeChild&>(node->getChildren())
        .foreach_slug_while(
            [cb, &alive](Node* child)
            {
                PyObject* embed = child->getEmbed();
                // A child without a script object has nothing to pass to the callback and is
                // skipped; no object is made for it.
                if (embed != nullptr)
                {
                    // The callback's result is not used, but it is a new reference and must be
                    // released. A callback that raised returns null, which this form of the
                    // release accepts.
                    Py_XDECREF(PyObject_CallOneArg(cb, embed));
                }
                // A raising callback is printed and the walk goes on with the next child.
                Sapline::check_error();
                return static_cast<bool>(alive);
            });
}

Join* NodeScriptMethod::s_addJoin(Node* left, Node* right, const gx::vec2f& offset)
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>("addJoin");
    // The nodes are checked left to right and the first missing one ends the call, so the player
    // is never asked to join a node to nothing.
    if (player == nullptr || !given(left, "addJoin", "the left node") ||
        !given(right, "addJoin", "the right node"))
    {
        return nullptr;
    }
    return player->addJoin(left, right, offset);
}

void NodeScriptMethod::s_removeJoin(Join* join)
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>("removeJoin");
    if (player != nullptr && given(join, "removeJoin", "the join"))
    {
        player->removeJoin(join);
    }
}

bool NodeScriptMethod::s_isJoin(Node* left, Node* right)
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>("isJoin");
    // A missing player or node gives the same false as two nodes that are not joined; only the log
    // tells them apart.
    if (player == nullptr || !given(left, "isJoin", "the left node") ||
        !given(right, "isJoin", "the right node"))
    {
        return false;
    }
    return player->isJoin(left, right);
}

// Returns a new list of the nodes joined to this one. The list is made first, so a missing player
// or node still gives the script an empty list it can loop over; None comes back only when the
// list itself could not be made.
PyObject* NodeScriptMethod::s_getJoins(Node* node)
{
    PyObject* list = Sapline::list_new(0);
    if (list == nullptr)
    {
        // Deals with the script error left by the failed creation before None is returned, as a
        // value must not be returned with an error still set.
        Sapline::check_error();
        return Sapline::ret_none();
    }
    PlayerServiceInterface* player = need<PlayerServiceInterface>("getJoins");
    if (player == nullptr || !given(node, "getJoins", "the node"))
    {
        return list;
    }
    std::vector<Node*> partners;
    // The partners are gathered in a plain vector first, so the player's own joins are not being
    // walked while script objects are made.
    player->getJoins(node, partners);
    for (Node* partner : partners)
    {
        PyObject* object = Sapline::ptr_nothrow<Node*>(partner);
        // A partner for which no script object could be made is left out, so the list may be
        // shorter than the number of joins.
        if (object != nullptr)
        {
            Sapline::list_appenditem(list, object);
            // Gives back the reference that came with the script object; the list keeps the
            // partner's object from here on.
            Py_DECREF(object);
        }
    }
    return list;
}

// Draws and presents a frame inside the script's call, without waiting for the main loop.
void NodeScriptMethod::s_renderOneFrame()
{
    RenderServiceInterface* render = need<RenderServiceInterface>("renderOneFrame");
    GameServiceInterface* game = need<GameServiceInterface>("renderOneFrame");
    // Both services are needed before the first step, so a frame is never begun without a game to
    // draw it.
    if (render == nullptr || game == nullptr)
    {
        return;
    }
    // Every step runs whatever beginScene answered: the frame is presented even when it could not begin.
    render->beginScene();
    // The game's drawing has to fall between the begin and the end of the scene, and the buffers
    // are swapped only after the end, so that the finished picture is what appears.
    game->render();
    render->endScene();
    render->swapBuffers();
}

// Binds script names to the holder's methods: the text is the name scripts call, so changing one
// breaks the scripts that use it, while the methods can be renamed freely.
bool registerNodeFunctions(NodeScriptMethod* holder)
{
    using H = NodeScriptMethod;
    // The chain stops at the first name that cannot be defined: the names after it are not
    // registered and the result is false. The names before it stay defined, as nothing here takes
    // them back.
    return holder->defFunction("createNode", &H::s_createNode) &&
           holder->defFunction("destroyNode", &H::s_destroyNode) &&
           holder->defFunction("addHomeless", &H::s_addHomeless) &&
           holder->defFunction("createScene", &H::s_createScene) &&
           holder->defFunction("setCurrentScene", &H::s_setCurrentScene) &&
           holder->defFunction("getCurrentScene", &H::s_getCurrentScene) &&
           holder->defFunction("removeCurrentScene", &H::s_removeCurrentScene) &&
           holder->defFunction("setArrow", &H::s_setArrow) &&
           holder->defFunction("getArrow", &H::s_getArrow) &&
           holder->defFunction("setArrowLayer", &H::s_setArrowLayer) &&
           holder->defFunction("getRenderCamera2D", &H::s_getRenderCamera2D) &&
           holder->defFunction("getCamera2DPosition", &H::s_getCamera2DPosition) &&
           holder->defFunction("isInViewport", &H::s_isInViewport) &&
           holder->defFunction("visitChild", &H::s_visitChild) &&
           holder->defFunction("addJoin", &H::s_addJoin) &&
           holder->defFunction("removeJoin", &H::s_removeJoin) &&
           holder->defFunction("isJoin", &H::s_isJoin) && holder->defFunction("getJoins", &H::s_getJoins) &&
           holder->defFunction("renderOneFrame", &H::s_renderOneFrame) &&
           holder->defFunction("quitApplication", &H::s_quitApplication) &&
           holder->defFunction("minimizeWindow", &H::s_minimizeWindow) &&
           holder->defFunction("setFullscreenMode", &H::s_setFullscreenMode) &&
           holder->defFunction("getFullscreenMode", &H::s_getFullscreenMode) &&
           holder->defFunction("setFixedContentResolution", &H::s_setFixedContentResolution) &&
           holder->defFunction("getFixedContentResolution", &H::s_getFixedContentResolution) &&
           holder->defFunction("getCurrentResolution", &H::s_getCurrentResolution) &&
           holder->defFunction("getContentResolution", &H::s_getContentResolution) &&
           holder->defFunction("getGameViewport", &H::s_getGameViewport) &&
           holder->defFunction("enableTextureFiltering", &H::s_enableTextureFiltering) &&
           holder->defFunction("isTextureFilteringEnabled", &H::s_isTextureFilteringEnabled) &&
           holder->defFunction("hasGameParam", &H::s_hasGameParam) &&
           holder->defFunction("getGameParam", &H::s_getGameParam) &&
           holder->defFunction("getGameParamInt", &H::s_getGameParamInt) &&
           holder->defFunction("getGameParamFloat", &H::s_getGameParamFloat) &&
           holder->defFunction("getGameParamBool", &H::s_getGameParamBool) &&
           holder->defFunction("getTimingFactor", &H::s_getTimingFactor) &&
           holder->defFunction("setTimingFactor", &H::s_setTimingFactor);
}
} // namespace Ostrel
