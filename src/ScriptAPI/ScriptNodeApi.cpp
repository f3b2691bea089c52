/*
 * Builds the script classes of the scene graph: the mixins, the node itself and the node kinds
 * derived from it. Each local function describes one class as a chain of bindings, and the
 * exported functions at the end pass these functions to Sapline::register_class, bases before the
 * classes that name them. In a chain, def_method binds a member of the object's own C++ class or
 * of one of its bases, while def_proxy_member routes the call through the shared NodeScriptMethod
 * holder. The holder must exist before registration and outlive its bindings, until
 * unregisterNodeApi detaches it.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptAPI/ScriptNodeApi.h"

#include "Movie/SoundEmitter.h"
#include "Movie/Video.h"
#include "Nodes/Affector.h"
#include "Nodes/Affectorable.h"
#include "Nodes/Animatable.h"
#include "Nodes/Animation.h"
#include "Nodes/Arrow.h"
#include "Nodes/Camera2D.h"
#include "Nodes/Colorable.h"
#include "Nodes/GlobalHandleAdapter.h"
#include "Nodes/HotSpot.h"
#include "Nodes/HotSpotImage.h"
#include "Nodes/HotSpotShape.h"
#include "Nodes/Join.h"
#include "Nodes/Layer.h"
#include "Nodes/Layer2D.h"
#include "Nodes/MousePickerTrapInterface.h"
#include "Nodes/Node.h"
#include "Nodes/Point.h"
#include "Nodes/Renderable.h"
#include "Nodes/Scene.h"
#include "Nodes/Shape.h"
#include "Nodes/Sprite.h"
#include "Nodes/TextField.h"
#include "Nodes/Transformation3D.h"
#include "Nodes/Window.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "ScriptAPI/NodeScriptTweens.h"
#include "ScriptAPI/ScriptClassRegistrar.h"
#include "ScriptAPI/ScriptHolderCast.h"
#include "ScriptAPI/ScriptMovieApi.h"
#include "ScriptAPI/ScriptParticleApi.h"
#include "Services/RenderCameraInterface.h"

namespace Ostrel
{
namespace
{
void registerJoin()
{
    // Only getters are bound, so a script can inspect a join through this class but not change it.
    receivedClass<Join>("Join")
        .def_method("getLeft", &Join::getLeft)
        .def_method("getRight", &Join::getRight)
        .def_method("getOffset", &Join::getOffset);
    // Building the class does not give it a cast, so that is a separate step. Join and Affector
    // take the holder cast, unlike the mixins below, which take the plain one.
    registerHolderCast<Join>();
}

// Uses class_registrar directly instead of receivedClass, because this class needs its own destroy
// function, destroyAffectorScriptObject. Replacing it with the usual helper would lose the
// ownership handling that the function provides.
void registerAffector()
{
    // stop dispatches to the affector's own class. Scripts cannot make one; the one script object of a
    // script affector owns it until it reaches a node, and tells it when it dies.
    Sapline::class_registrar<Affector>("Affector", nullptr, &Sapline::refuse_new, &destroyAffectorScriptObject,
                                       false, nullptr)
        .def_method("stop", &Affector::stop);
    // Uses the same kind of cast as Join. Keep it together with the destroy function above, since
    // both concern how a script object stands for an affector.
    registerHolderCast<Affector>();
}

// The holder is needed for two entries only, setScale and removeRelationTransformation; the others
// call the transformation directly. Binding setScale straight to the member would bypass whatever
// the holder does with the call, even though getScale is bound directly.
void registerTransformation(NodeScriptMethod* holder)
{
    // setAngle and getAngle are second names for the X rotation, not for Z. A script calling
    // setAngle(1.5) reaches setRotateX(1.5), so it also overwrites a value set earlier with
    // setRotateX. Keep both pairs on the same members, or scripts that mix the names will see two
    // different angles.
    receivedClass<Transformation3D>("Transformation3D")
        .def_method("setLocalPosition", &Transformation3D::setLocalPosition)
        .def_method("getLocalPosition", &Transformation3D::getLocalPosition)
        .def_method("setCoordinate", &Transformation3D::setCoordinate)
        .def_method("getCoordinate", &Transformation3D::getCoordinate)
        .def_method("setOrigin", &Transformation3D::setOrigin)
        .def_method("getOrigin", &Transformation3D::getOrigin)
        .def_proxy_member("setScale", holder, &NodeScriptMethod::s_setScale)
        .def_method("getScale", &Transformation3D::getScale)
        .def_method("setRotateX", &Transformation3D::setRotateX)
        .def_method("getRotateX", &Transformation3D::getRotateX)
        .def_method("setRotateY", &Transformation3D::setRotateY)
        .def_method("getRotateY", &Transformation3D::getRotateY)
        .def_method("setRotateZ", &Transformation3D::setRotateZ)
        .def_method("getRotateZ", &Transformation3D::getRotateZ)
        .def_method("setAngle", &Transformation3D::setRotateX)
        .def_method("getAngle", &Transformation3D::getRotateX)
        .def_method("translate", &Transformation3D::translate)
        .def_method("resetTransformation", &Transformation3D::resetTransformation)
        .def_method("setRelationTransformation", &Transformation3D::setRelationTransformation)
        .def_proxy_member("removeRelationTransformation", holder,
                          &NodeScriptMethod::s_removeRelationTransformation);
    // The mixins register a plain cast here, next to their class, whereas Node and many of its
    // kinds rely on the cast from their class wrapper.
    registerPlainCast<Transformation3D>();
}

void registerRenderable()
{
    // There are two separate pairs: hide with isHide, and localHide with isLocalHide. Each getter
    // answers for its own setter's name, so a script should read back with the one that matches
    // the call it made.
    receivedClass<Renderable>("Renderable")
        .def_method("hide", &Renderable::hide)
        .def_method("isHide", &Renderable::isHide)
        .def_method("localHide", &Renderable::localHide)
        .def_method("isLocalHide", &Renderable::isLocalHide);
    // Renderable is a base of Node and not a node itself, so its cast is added here and not by a
    // node's class wrapper.
    registerPlainCast<Renderable>();
}

void registerColorable()
{
    // Local and personal colour are bound as separate properties, each with its own alpha pair.
    // The resulting world colour is not offered here: getWorldColor belongs to the Node class.
    receivedClass<Colorable>("Colorable")
        .def_method("setLocalColor", &Colorable::setLocalColor)
        .def_method("getLocalColor", &Colorable::getLocalColor)
        .def_method("setLocalAlpha", &Colorable::setLocalAlpha)
        .def_method("getLocalAlpha", &Colorable::getLocalAlpha)
        .def_method("setPersonalColor", &Colorable::setPersonalColor)
        .def_method("getPersonalColor", &Colorable::getPersonalColor)
        .def_method("setPersonalAlpha", &Colorable::setPersonalAlpha)
        .def_method("getPersonalAlpha", &Colorable::getPersonalAlpha);
    // Needed in addition to the class, as for the other mixins; the chain above only adds methods.
    registerPlainCast<Colorable>();
}

// Only play needs the holder, since the time it passes comes from the player and not from the
// animatable. Movie, SoundEmitter, Animation and Video name this class as a base and so share
// these bindings.
void registerAnimatable(NodeScriptMethod* holder)
{
    // play passes the player's time.
    receivedClass<Animatable>("Animatable")
        .def_proxy_member("play", holder, &NodeScriptMethod::s_play)
        .def_method("stop", &Animatable::stop)
        .def_method("isPlay", &Animatable::isPlay)
        .def_method("getPlayId", &Animatable::getPlayId)
        .def_method("setSpeedFactor", &Animatable::setSpeedFactor)
        .def_method("getSpeedFactor", &Animatable::getSpeedFactor)
        .def_method("setFirstFrame", &Animatable::setFirstFrame)
        .def_method("setLastFrame", &Animatable::setLastFrame)
        .def_method("setTiming", &Animatable::setTiming)
        .def_method("getTiming", &Animatable::getTiming)
        .def_method("setLoop", &Animatable::setLoop)
        .def_method("getLoop", &Animatable::getLoop)
        .def_method("setInterval", &Animatable::setInterval)
        .def_method("getIntervalBegin", &Animatable::getIntervalBegin)
        .def_method("getIntervalEnd", &Animatable::getIntervalEnd)
        .def_method("interrupt", &Animatable::interrupt);
    // This mixin is not among the bases of Node, so a cast to Node does not stand in for this one.
    registerPlainCast<Animatable>();
}

void registerGlobalHandleAdapter()
{
    // Offers only the two enabling calls. The listeners themselves are set through
    // setEventListener, which is bound on Node.
    receivedClass<GlobalHandleAdapter>("GlobalHandleAdapter")
        .def_method("enableGlobalMouseEvent", &GlobalHandleAdapter::enableGlobalMouseEvent)
        .def_method("enableGlobalKeyEvent", &GlobalHandleAdapter::enableGlobalKeyEvent);
    // Follows the same pattern as the other mixins: the class first, then its plain cast.
    registerPlainCast<GlobalHandleAdapter>();
}

void registerAffectorable()
{
    // This class only adds affectors. A script stops one through the affector's own stop, or uses
    // the tween stops bound on Node.
    receivedClass<Affectorable>("Affectorable").def_method("addAffector", &Affectorable::addAffector);
    // Affectorable takes the plain cast although Affector takes the holder cast: the first is a
    // mixin of the node, the second an object with an owner of its own.
    registerPlainCast<Affectorable>();
}

// The eight classes listed after Node are its script bases and must all be registered first.
// Animatable is not among them, so a plain node has no play or stop; the kinds that play name it
// themselves. addChildren is overloaded in C++, and the static_cast picks the overload that takes
// one Node pointer and returns bool; without it the member's address would be ambiguous. The ten
// tween starters share four stops: none is named for velocity, bezier or alpha.
void registerNode(NodeScriptMethod* holder)
{
    // Its cast is the one its class wrapper registered. The tweens come with their own functions.
    receivedClass<Node, Scriptable, Identity, Transformation3D, Colorable, Resource, Renderable,
                  GlobalHandleAdapter, Affectorable>("Node")
        .def_method("enable", &Node::enable)
        .def_method("disable", &Node::disable)
        .def_method("isEnable", &Node::isEnable)
        .def_method("render", &Node::render)
        .def_method("isActivate", &Node::isActivate)
        .def_method("freeze", &Node::freeze)
        .def_method("isFreeze", &Node::isFreeze)
        .def_method("addChildren", static_cast<bool (Node::*)(Node*)>(&Node::addChildren))
        .def_method("addChildrenFront", &Node::addChildrenFront)
        .def_method("addChildrenAfter", &Node::addChildrenAfter)
        .def_method("removeChildren", &Node::removeChildren)
        .def_method("removeAllChild", &Node::removeAllChild)
        .def_method("removeFromParent", &Node::removeFromParent)
        .def_method("findChildren", &Node::findChildren)
        .def_method("findTag", &Node::findTag)
        .def_proxy_member("filterTag", holder, &NodeScriptMethod::s_filterTag)
        .def_method("emptyChild", &Node::emptyChild)
        .def_method("hasChildren", &Node::hasChildren)
        .def_method("update", &Node::update)
        .def_method("getParent", &Node::getParent)
        .def_method("getScene", &Node::getScene)
        .def_method("getLayer", &Node::getLayer)
        .def_native("setEventListener", &Node::setEventListener)
        .def_method("removeEventListener", &Node::removeEventListener)
        .def_method("getWorldPosition", &Node::getWorldPosition)
        .def_proxy_member("getCameraPosition", holder, &NodeScriptMethod::s_getCameraPosition)
        .def_method("setWorldPosition", &Node::setWorldPosition)
        .def_method("getWorldColor", &Node::getWorldColor)
        .def_proxy_member("createChildren", holder, &NodeScriptMethod::s_createChildren)
        // The tweens and their stops.
        .def_proxy_member("moveTo", holder, &NodeScriptMethod::s_moveTo)
        .def_proxy_member("velocityTo", holder, &NodeScriptMethod::s_velocityTo)
        .def_proxy_member("accMoveTo", holder, &NodeScriptMethod::s_accMoveTo)
        .def_proxy_member("bezier2To", holder, &NodeScriptMethod::s_bezier2To)
        .def_proxy_member("bezier3To", holder, &NodeScriptMethod::s_bezier3To)
        .def_proxy_member("angleTo", holder, &NodeScriptMethod::s_angleTo)
        .def_proxy_member("accAngleTo", holder, &NodeScriptMethod::s_accAngleTo)
        .def_proxy_member("scaleTo", holder, &NodeScriptMethod::s_scaleTo)
        .def_proxy_member("colorTo", holder, &NodeScriptMethod::s_colorTo)
        .def_proxy_member("alphaTo", holder, &NodeScriptMethod::s_alphaTo)
        .def_proxy_member("moveStop", holder, &NodeScriptMethod::s_moveStop)
        .def_proxy_member("angleStop", holder, &NodeScriptMethod::s_angleStop)
        .def_proxy_member("scaleStop", holder, &NodeScriptMethod::s_scaleStop)
        .def_proxy_member("colorStop", holder, &NodeScriptMethod::s_colorStop);
}

void registerRenderCameraInterface()
{
    // Only the reader sits on the interface, so any camera kind that names it as a base offers
    // getViewport. Changing the viewport is left to the concrete camera class.
    receivedClass<RenderCameraInterface>("RenderCameraInterface")
        .def_method("getViewport", &RenderCameraInterface::getViewport);
    // RenderCameraInterface is an interface and not a node, so like the mixins it registers a
    // plain cast of its own.
    registerPlainCast<RenderCameraInterface>();
}

// getViewport is not repeated here, as it arrives through the RenderCameraInterface base.
// setRenderTarget is a member of the C++ class Camera, which is not listed as a script base, so it
// has to be bound on Camera2D itself.
void registerCamera2D()
{
    // Its cast is the one its class wrapper registered.
    receivedClass<Camera2D, Node, RenderCameraInterface>("Camera2D")
        .def_method("setViewport", &Camera2D::setViewport)
        .def_method("setRenderTarget", &Camera::setRenderTarget);
}

// The volume pair comes from Soundable, which is not named as a script base here, so the class has
// to bind it itself. setLoop is bound again although Animatable already offers it, and isLooping
// is a second name for getLoop: after setLoop, both names read the same member function.
void registerSoundEmitter(NodeScriptMethod* holder)
{
    // Its cast is the one its class wrapper registered.
    receivedClass<SoundEmitter, Node, Animatable>("SoundEmitter")
        .def_proxy_member("setResourceSound", holder, &NodeScriptMethod::s_setResourceSound)
        .def_proxy_member("getResourceSound", holder, &NodeScriptMethod::s_getResourceSound)
        .def_method("setVolume", &Soundable::setVolume)
        .def_method("getVolume", &Soundable::getVolume)
        .def_method("setLoop", &Animatable::setLoop)
        .def_method("isLooping", &Animatable::getLoop);
}

// The format setter raises a refused format as the calling script's RuntimeError.
PyObject* setTextByKeyFormat_(TextField* field, const const_string& key, const std::string& format,
                              unsigned int value)
{
    // Receives the setter's reason when it refuses the format. It is local to this call, so a
    // message from one call cannot leak into the next.
    std::string error;
    if (!field->setTextByKeyFormat(key, format, value, &error))
    {
        // Python makes its own string object from the message, so the local error may be destroyed
        // on return. The exception has to be set before null is returned, since a null result
        // without one is itself an error to the interpreter.
        PyErr_SetString(PyExc_RuntimeError, error.c_str());
        return nullptr;
    }
    // Success must answer a real object, because null is how a Python call reports an exception.
    // Scripts therefore see None and not the setter's bool.
    return Sapline::ret_none();
}

// The old height names all lead to the font height. A script calling setHeight(20) and then
// setAlphaHeight(30) calls setFontHeight twice, and the second call decides; the two names do not
// keep separate values. getLength is likewise an old name for getTextSize, while getCharCount is a
// different member. setTextByKeyFormat goes through the free function above so that a refused
// format can become an exception, which the plain setTextByKey binding does not do.
void registerTextField(NodeScriptMethod* holder)
{
    // Its cast is the one its class wrapper registered.
    receivedClass<TextField, Node>("TextField")
        .def_proxy_member("setResourceFont", holder, &NodeScriptMethod::s_setResourceFont)
        .def_proxy_member("getResourceFont", holder, &NodeScriptMethod::s_getResourceFont)
        .def_proxy_member("setText", holder, &NodeScriptMethod::s_setText)
        .def_proxy_member("getText", holder, &NodeScriptMethod::s_getText)
        .def_depricated("setHeight", &TextField::setFontHeight, "use setFontHeight")
        .def_depricated("getHeight", &TextField::getFontHeight, "use getFontHeight")
        .def_depricated("setAlphaHeight", &TextField::setFontHeight, "use setFontHeight")
        .def_depricated("getAlphaHeight", &TextField::getFontHeight, "use getFontHeight")
        .def_method("setFontHeight", &TextField::setFontHeight)
        .def_method("getFontHeight", &TextField::getFontHeight)
        .def_method("setOutlineColor", &TextField::setOutlineColor)
        .def_method("getOutlineColor", &TextField::getOutlineColor)
        .def_method("enableOutline", &TextField::enableOutline)
        .def_method("isOutline", &TextField::isOutline)
        .def_depricated("getLength", &TextField::getTextSize, "use getTextSize")
        .def_method("getTextSize", &TextField::getTextSize)
        .def_method("setMaxLen", &TextField::setMaxLen)
        .def_method("getLineOffset", &TextField::getLineOffset)
        .def_method("setLineOffset", &TextField::setLineOffset)
        .def_method("setNoneAlign", &TextField::setNoneAlign)
        .def_method("isNoneAlign", &TextField::isNoneAlign)
        .def_method("setCenterAlign", &TextField::setCenterAlign)
        .def_method("isCenterAlign", &TextField::isCenterAlign)
        .def_method("setRightAlign", &TextField::setRightAlign)
        .def_method("isRightAlign", &TextField::isRightAlign)
        .def_method("setLeftAlign", &TextField::setLeftAlign)
        .def_method("isLeftAlign", &TextField::isLeftAlign)
        .def_method("setVerticalNoneAlign", &TextField::setVerticalNoneAlign)
        .def_method("isVerticalNoneAlign", &TextField::isVerticalNoneAlign)
        .def_method("setVerticalCenterAlign", &TextField::setVerticalCenterAlign)
        .def_method("isVerticalCenterAlign", &TextField::isVerticalCenterAlign)
        .def_method("getCharOffset", &TextField::getCharOffset)
        .def_method("setCharOffset", &TextField::setCharOffset)
        .def_method("getDefaultText", &TextField::getDefaultText)
        .def_method("setTextByKey", &TextField::setTextByKey)
        .def_proxy_function("setTextByKeyFormat", &setTextByKeyFormat_)
        .def_method("getTextKey", &TextField::getTextKey)
        .def_method("setPixelsnap", &TextField::setPixelsnap)
        .def_method("getPixelsnap", &TextField::getPixelsnap)
        .def_method("setMaxCharCount", &TextField::setMaxCharCount)
        .def_method("getMaxCharCount", &TextField::getMaxCharCount)
        .def_method("getCharCount", &TextField::getCharCount);
}

void registerPoint()
{
    // Adds no methods, so scripts work with a point entirely through what Node and its bases
    // offer. The separate class still gives points a script type of their own.
    receivedClass<Point, Node>("Point");
}

// This is the base of Layer2D, so anything bound here is also offered by the 2D layer, and the
// class must be registered before it.
void registerLayer()
{
    // Its cast is the one its class wrapper registered.
    receivedClass<Layer, Node>("Layer")
        .def_method("setMain", &Layer::setMain)
        .def_method("isMain", &Layer::isMain)
        .def_method("setSize", &Layer::setSize)
        .def_method("getSize", &Layer::getSize);
}

void registerLayer2D()
{
    // Names only Layer as its base; the Node methods come through that chain. The render viewport
    // has a setter and a remover but no getter, so a script has to remember for itself what it
    // set.
    receivedClass<Layer2D, Layer>("Layer2D")
        .def_method("setParallaxFactor", &Layer2D::setParallaxFactor)
        .def_method("getParallaxFactor", &Layer2D::getParallaxFactor)
        .def_method("setRenderViewport", &Layer2D::setRenderViewport)
        .def_method("removeRenderViewport", &Layer2D::removeRenderViewport)
        .def_method("cameraToLocal", &Layer2D::cameraToLocal);
}

// The script name is shorter than the C++ one: scripts see "MousePickerTrap" for
// MousePickerTrapInterface. A new binding that takes or answers a trap would also need a cast
// registered here.
void registerMousePickerTrap()
{
    // No cast: no bound method or function takes or answers a trap, and scripts cannot make one, so the one
    // call a script can make is the class's `pick` on an object of another class, which is refused.
    receivedClass<MousePickerTrapInterface>("MousePickerTrap")
        .def_method("pick", &MousePickerTrapInterface::pick);
}

// Despite the plural name, this registers the one class HotSpot; the image and shape variants have
// their own functions and name this one as their base. getPolygon asks the hot spot directly,
// while the world polygon and both centres go through the holder.
void registerHotSpots(NodeScriptMethod* holder)
{
    // Their casts are the ones their class wrappers registered. testPoint takes matrices, which have no
    // script conversion: a script call of it fails in the binding layer. The polygon centres, the world
    // polygon and the resource accessors by name are node script functions of the node API.
    receivedClass<HotSpot, Node>("HotSpot")
        .def_method("testPoint", &HotSpot::testPoint)
        .def_method("clearPoints", &HotSpot::clearPoints)
        .def_method("getPolygon", &HotSpot::getPolygon)
        .def_method("setPolygon", &HotSpot::setPolygon)
        .def_method("setDefaultHandle", &HotSpot::setDefaultHandle)
        .def_method("getDefaultHandle", &HotSpot::getDefaultHandle)
        .def_proxy_member("getLocalPolygonCenter", holder, &NodeScriptMethod::s_getLocalPolygonCenter)
        .def_proxy_member("getWorldPolygonCenter", holder, &NodeScriptMethod::s_getWorldPolygonCenter)
        .def_proxy_member("getWorldPolygon", holder, &NodeScriptMethod::s_getWorldPolygon);
}

// Depends on HotSpot being registered, from which it also takes the polygon and default-handle
// methods. The resource pair goes through the holder; the alpha test and the size are read from
// the node itself.
void registerHotSpotImage(NodeScriptMethod* holder)
{
    receivedClass<HotSpotImage, HotSpot>("HotSpotImage")
        .def_proxy_member("setResourceHIT", holder, &NodeScriptMethod::s_setResourceHIT)
        .def_proxy_member("getResourceHIT", holder, &NodeScriptMethod::s_getResourceHIT)
        .def_method("setAlphaTest", &HotSpotImage::setAlphaTest)
        .def_method("getAlphaTest", &HotSpotImage::getAlphaTest)
        .def_method("getWidth", &HotSpotImage::getWidth)
        .def_method("getHeight", &HotSpotImage::getHeight);
}

// Differs from HotSpot only in its shape resource, so the whole of its own binding is a setter and
// getter pair on the holder.
void registerHotSpotShape(NodeScriptMethod* holder)
{
    receivedClass<HotSpotShape, HotSpot>("HotSpotShape")
        .def_proxy_member("setResourceShape", holder, &NodeScriptMethod::s_setResourceShape)
        .def_proxy_member("getResourceShape", holder, &NodeScriptMethod::s_getResourceShape);
}

// Percent visibility can be changed in two ways: setPercentVisibility calls the shape directly,
// while setPercentVisibilityTo starts a tween through the holder and setPercentVisibilityStop ends
// it. A method that takes or answers a Shape would need a cast added here first.
void registerShape(NodeScriptMethod* holder)
{
    // No cast: no bound method takes or answers a shape as such. The percent-visibility tweens are node
    // script functions of the node API.
    receivedClass<Shape, Node>("Shape")
        .def_method("setCenterAlign", &Shape::setCenterAlign)
        .def_method("getCenterAlign", &Shape::getCenterAlign)
        .def_method("setFlipX", &Shape::setFlipX)
        .def_method("getFlipX", &Shape::getFlipX)
        .def_method("setFlipY", &Shape::setFlipY)
        .def_method("getFlipY", &Shape::getFlipY)
        .def_method("setPercentVisibility", &Shape::setPercentVisibility)
        .def_method("getPercentVisibility", &Shape::getPercentVisibility)
        .def_method("setTextureUVOffset", &Shape::setTextureUVOffset)
        .def_method("getTextureUVOffset", &Shape::getTextureUVOffset)
        .def_method("setTextureUVScale", &Shape::setTextureUVScale)
        .def_method("getTextureUVScale", &Shape::getTextureUVScale)
        .def_proxy_member("setPercentVisibilityTo", holder, &NodeScriptMethod::s_setPercentVisibilityTo)
        .def_proxy_member("setPercentVisibilityStop", holder, &NodeScriptMethod::s_setPercentVisibilityStop);
}

// Shape is the only base named, and the Node methods come through it, so Shape must be registered
// first. The old name setSpriteSize leads to the same member as setCustomSize; keep both on one
// target so that older scripts behave the same.
void registerSprite(NodeScriptMethod* holder)
{
    // Its cast is the one its class wrapper registered.
    receivedClass<Sprite, Shape>("Sprite")
        .def_proxy_member("setImageResource", holder, &NodeScriptMethod::s_setImageResource)
        .def_proxy_member("getImageResource", holder, &NodeScriptMethod::s_getImageResource)
        .def_proxy_member("getImageSize", holder, &NodeScriptMethod::s_getImageSize)
        .def_proxy_member("getLocalImageCenter", holder, &NodeScriptMethod::s_getLocalImageCenter)
        .def_proxy_member("getWorldImageCenter", holder, &NodeScriptMethod::s_getWorldImageCenter)
        .def_method("disableTextureColor", &Sprite::disableTextureColor)
        .def_depricated("setSpriteSize", &Sprite::setCustomSize, "use setCustomSize")
        .def_method("setCustomSize", &Sprite::setCustomSize);
}

// Has two script bases: Sprite brings the image and shape methods, Animatable brings play, stop,
// timing and looping. Only the frame methods and the animation resource are added here. Both bases
// must already be registered, and they come from different runs: Animatable with the node's
// mixins, Sprite just before this class.
void registerAnimation(NodeScriptMethod* holder)
{
    // Its cast is the one its class wrapper registered.
    receivedClass<Animation, Sprite, Animatable>("Animation")
        .def_proxy_member("setAnimationResource", holder, &NodeScriptMethod::s_setAnimationResource)
        .def_proxy_member("getAnimationResource", holder, &NodeScriptMethod::s_getAnimationResource)
        .def_method("getFrameCount", &Animation::getFrameCount)
        .def_method("getFrameDelay", &Animation::getFrameDelay)
        .def_method("setCurrentFrame", &Animation::setCurrentFrame)
        .def_method("getCurrentFrame", &Animation::getCurrentFrame);
}

// play, stop and interrupt come from Animatable; pause is bound only here, since that shared class
// has none. A script can therefore pause a video but not, through these bindings, a sound emitter
// or an animation.
void registerVideo(NodeScriptMethod* holder)
{
    // Its cast is the one its class wrapper registered.
    receivedClass<Video, Node, Animatable>("Video")
        .def_proxy_member("setResourceVideo", holder, &NodeScriptMethod::s_setResourceVideo)
        .def_proxy_member("getResourceVideo", holder, &NodeScriptMethod::s_getResourceVideo)
        .def_method("pause", &Video::pause);
}

// The client size can be given in three ways, plain, clipped or in tiles, but there is one getter
// for it. getWindowSize and getTileSize are separate readings with no setter of their own.
void registerWindow(NodeScriptMethod* holder)
{
    // Its cast is the one its class wrapper registered.
    receivedClass<Window, Node>("Window")
        .def_proxy_member("setResourceWindow", holder, &NodeScriptMethod::s_setResourceWindow)
        .def_proxy_member("getResourceWindow", holder, &NodeScriptMethod::s_getResourceWindow)
        .def_method("setClientSize", &Window::setClientSize)
        .def_method("setClientSizeClip", &Window::setClientSizeClip)
        .def_method("setClientSizeInTiles", &Window::setClientSizeInTiles)
        .def_method("getClientSize", &Window::getClientSize)
        .def_method("getWindowSize", &Window::getWindowSize)
        .def_method("getTileSize", &Window::getTileSize);
}
} // namespace

// Takes no holder, because neither class has a binding that goes through it. It can therefore run
// without the node script functions.
bool registerJoinClasses(ServiceProviderInterface* provider)
{
    // The && chain stops at the first failure: if Join fails, Affector is not attempted and the
    // caller gets false after a single log line.
    return Sapline::register_class(provider, "Join", &registerJoin) &&
           Sapline::register_class(provider, "Affector", &registerAffector);
}

bool registerTransformationClass(ServiceProviderInterface* provider, NodeScriptMethod* holder)
{
    // The callback takes no arguments, so the lambda carries the holder in. It copies only the
    // pointer and does not own the object.
    return Sapline::register_class(provider, "Transformation3D",
                                   [holder] { registerTransformation(holder); });
}

bool registerNodeClasses(ServiceProviderInterface* provider, NodeScriptMethod* holder)
{
    // Node has to come last, since it names Renderable, Colorable, GlobalHandleAdapter and
    // Affectorable as bases. Animatable is not needed by Node but by kinds in the next run, such
    // as SoundEmitter and Movie, so this whole run must succeed before that one starts.
    return Sapline::register_class(provider, "Renderable", &registerRenderable) &&
           Sapline::register_class(provider, "Colorable", &registerColorable) &&
           Sapline::register_class(provider, "Animatable", [holder] { registerAnimatable(holder); }) &&
           Sapline::register_class(provider, "GlobalHandleAdapter", &registerGlobalHandleAdapter) &&
           Sapline::register_class(provider, "Affectorable", &registerAffectorable) &&
           Sapline::register_class(provider, "Node", [holder] { registerNode(holder); });
}

bool registerNodeKindClasses(ServiceProviderInterface* provider, NodeScriptMethod* holder)
{
    // The order follows the bases. Animation, for example, needs Sprite, which needs Shape, so the
    // three stand as Shape, Sprite, Animation; likewise Layer comes before Layer2D, HotSpot before
    // its two variants, and RenderCameraInterface before Camera2D. Put a new class after every
    // base it names. A failure skips everything after it: if Shape fails, nothing from Sprite to
    // Window is attempted. Functions without a holder are passed by address, and the others are
    // wrapped in a lambda that supplies it.
    return Sapline::register_class(provider, "RenderCameraInterface", &registerRenderCameraInterface) &&
           Sapline::register_class(provider, "Camera2D", &registerCamera2D) &&
           Sapline::register_class(provider, "ParticleEmitter",
                                   [holder] { registerParticleEmitterClass(holder); }) &&
           Sapline::register_class(provider, "SoundEmitter", [holder] { registerSoundEmitter(holder); }) &&
           Sapline::register_class(provider, "TextField", [holder] { registerTextField(holder); }) &&
           Sapline::register_class(provider, "Point", &registerPoint) &&
           Sapline::register_class(provider, "Layer", &registerLayer) &&
           Sapline::register_class(provider, "Layer2D", &registerLayer2D) &&
           Sapline::register_class(provider, "MousePickerTrap", &registerMousePickerTrap) &&
           Sapline::register_class(provider, "HotSpot", [holder] { registerHotSpots(holder); }) &&
           Sapline::register_class(provider, "HotSpotImage", [holder] { registerHotSpotImage(holder); }) &&
           Sapline::register_class(provider, "HotSpotShape", [holder] { registerHotSpotShape(holder); }) &&
           Sapline::register_class(provider, "Shape", [holder] { registerShape(holder); }) &&
           Sapline::register_class(provider, "Sprite", [holder] { registerSprite(holder); }) &&
           Sapline::register_class(provider, "Animation", [holder] { registerAnimation(holder); }) &&
           Sapline::register_class(provider, "Movie", [holder] { registerMovieClass(holder); }) &&
           Sapline::register_class(provider, "MovieSlot", &registerMovieSlotClass) &&
           Sapline::register_class(provider, "MovieInternalObject", &registerMovieInternalObjectClass) &&
           Sapline::register_class(provider, "Video", [holder] { registerVideo(holder); }) &&
           Sapline::register_class(provider, "Window", [holder] { registerWindow(holder); });
}
} // namespace Ostrel
