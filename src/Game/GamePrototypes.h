#pragma once

namespace Ostrel
{
class ServiceProviderInterface;

// The prototypes the application registers with the "PrototypeService" at its initialisation, each
// under its class name; each function is false (logged) when the service is missing or refuses a row,
// and registers the rows it can all the same.

// The node classes under the category "Node", in table order: "Node", "Entity", "Arrow", "Scene",
// "Animation", "HotSpot", "HotSpotImage", "HotSpotShape", "Point", "Sprite", "TextField", "Layer2D",
// "Camera2D", "Camera3D", "Window".
bool registerNodePrototypes(ServiceProviderInterface* provider);
// The resource classes under the category "Resource", in table order: "ResourceAnimation",
// "ResourceFont", "ResourceImageDefault", "ResourceImageSubstract", "ResourceImageCombineRGBAndAlpha",
// "ResourceImageMultiplyRGBAndAlpha", "ResourceImageSolid", "ResourceMovie", "ResourceGlyph", "ResourceWindow",
// "ResourceCursorICO", "ResourceCursorSystem", "ResourceInternalObject".
bool registerResourcePrototypes(ServiceProviderInterface* provider);
// The scene category: one SceneCategoryGenerator under "Scene" with the empty prototype name.
bool registerSceneCategory(ServiceProviderInterface* provider);
} // namespace Ostrel
