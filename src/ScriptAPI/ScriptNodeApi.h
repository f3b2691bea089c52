#pragma once

// The scene-graph side of the engine module "Ostrel": the node API with its holder of node script
// functions, and the runs of script classes of the node, its mixins and the node classes.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
class NodeScriptMethod;

// The node API, once, after the math classes and before the entity classes: the holder of the node
// script functions first, then the value converters, the class wrappers and every class of the node and
// resource vocabulary in the module's order, each with its methods and node script functions, then the
// module functions. False, with one log line, when a registration failed (or the API is registered
// already).
bool registerNodeApi(ServiceProviderInterface* provider);
// Takes the holder away from every function and method bound to it, then deletes it; later calls of those
// fail without reaching it. Run after the game's end and before the interpreter stops; nothing when the
// API is not registered.
void unregisterNodeApi();
// The holder while the node API is registered, else null.
NodeScriptMethod* getNodeScriptMethod();

// The runs of classes that registerNodeApi interleaves with the resource classes (ScriptResourceApi.h).
// Scripts cannot construct any of them. False, with one log line, when a registration failed.
// "Join" and "Affector".
bool registerJoinClasses(ServiceProviderInterface* provider);
// "Transformation3D" (after "Identity").
bool registerTransformationClass(ServiceProviderInterface* provider, NodeScriptMethod* holder);
// "Renderable", "Colorable", "Animatable", "GlobalHandleAdapter", "Affectorable" and "Node" (after the
// resource classes: the node names Scriptable, Identity and Resource among its bases).
bool registerNodeClasses(ServiceProviderInterface* provider, NodeScriptMethod* holder);
// "RenderCameraInterface", "Camera2D", "ParticleEmitter", "TextField", "Point", "Layer", "Layer2D", "MousePickerTrap" (the
// engine's trap interface), "HotSpot", "HotSpotImage", "HotSpotShape", "Shape", "Sprite", "Animation",
// "Movie", "MovieSlot", "MovieInternalObject" and "Window"
// (after "Task").
bool registerNodeKindClasses(ServiceProviderInterface* provider, NodeScriptMethod* holder);
// The module functions over nodes, scenes, the player and the application (after the classes they
// answer). False, with one log line, when a registration failed.
bool registerNodeFunctions(NodeScriptMethod* holder);
} // namespace Ostrel
