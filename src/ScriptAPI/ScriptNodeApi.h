#pragma once

// The scene-graph side of the engine module "Ostrel": the script classes of the node and its mixins.

#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
// Registers "Join", "Affector", "Transformation3D", "Renderable", "Colorable", "Animatable",
// "GlobalHandleAdapter", "Affectorable", "Node", "RenderCameraInterface", "Camera2D", "Point", "Layer",
// "Layer2D", "MousePickerTrap" (the engine's trap interface), "HotSpot", "HotSpotImage", "HotSpotShape",
// "Shape", "Sprite", "Animation" and "Window" in the current module, in this order, after the resource
// classes (the node names Scriptable, Identity and Resource among its bases). Scripts cannot construct any
// of them. False, with one log line, when a registration failed.
bool registerNodeClasses(ServiceProviderInterface* provider);
} // namespace Ostrel
