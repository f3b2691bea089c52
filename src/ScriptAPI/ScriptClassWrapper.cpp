/*
 * Instantiates the class wrapper template for each engine class listed here and hands the results
 * to the script service, and words the error logged when a wrapper meets an object of another
 * class. Registration runs first: each step makes a wrapper, whose constructor registers the cast
 * of its class, and stores it under a type name. Later the service calls a wrapper's `wrap`, which
 * comes back here only when its dynamic_cast fails. The long include list is needed because that
 * cast and the base-class assertion in the template require complete types.
 */
#include "ScriptAPI/ScriptClassWrapper.h"

#include "Kernel/Core/Identity.h"
#include "Kernel/Text/StringizeService.h"
#include "Movie/Movie.h"
#include "Movie/MovieLayerNodes.h"
#include "Movie/ParticleEmitter.h"
#include "Movie/ResourceEmitterContainer.h"
#include "Movie/ResourceMovie.h"
#include "Movie/ResourceSound.h"
#include "Movie/ResourceVideo.h"
#include "Movie/SoundEmitter.h"
#include "Movie/Video.h"
#include "Nodes/Animation.h"
#include "Nodes/Arrow.h"
#include "Nodes/Camera2D.h"
#include "Nodes/HotSpot.h"
#include "Nodes/HotSpotImage.h"
#include "Nodes/HotSpotShape.h"
#include "Nodes/Layer.h"
#include "Nodes/Layer2D.h"
#include "Nodes/Node.h"
#include "Nodes/Point.h"
#include "Nodes/Sprite.h"
#include "Nodes/TextField.h"
#include "Nodes/Window.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceFont.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceImageCombineRGBAndAlpha.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceImageMultiplyRGBAndAlpha.h"
#include "Resources/ResourceImageSolid.h"
#include "Resources/ResourceImageSubstract.h"
#include "Resources/ResourceInternalObject.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceShape.h"
#include "Resources/ResourceWindow.h"
#include "Script/Sapline/Sapline.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace Ostrel
{
namespace Detail
{
// Called from `wrap` after its null check, and relies on it: typeid on a dereferenced null pointer
// would throw. It reports both the type name the object carries and its real C++ class, since the
// mismatch between these two is what sends `wrap` here.
void logWrongClass(ServiceProviderInterface* provider, Scriptable* scriptable, const char* className)
{
    // A cast across to another base, which gives null when the object has no Identity; the type is
    // then logged as an empty string.
    const auto* identity = dynamic_cast<const Identity*>(scriptable);
    const char* type = identity != nullptr ? identity->getType().c_str() : "";
    // The object's own class, readable.
    const char* mangled = typeid(*scriptable).name();
    // The ABI name is hard to read: a class Node in namespace Ostrel comes as "N6Ostrel4NodeE" and
    // is turned into "Ostrel::Node". With a null buffer the function allocates the result itself
    // and the caller owns it.
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // When demangling fails, the raw name is logged instead, so the message still tells the class.
    LOGGER_ERROR(provider)
    ("ScriptClassWrapper::wrap object of type '%s' is a '%s', not a '%s'", type,
     status == 0 && demangled != nullptr ? demangled : mangled, className);
    // The buffer comes from malloc, hence free and not delete, and only after the log call has
    // read it. Freeing null after a failed demangling does nothing.
    std::free(demangled);
}
} // namespace Detail

namespace
{
// `T` cannot be deduced from the arguments, so each call names it. `name` must outlive the
// wrapper, which keeps the bare pointer; the string literals passed below do.
template <class T>
bool wrapper_(ServiceProviderInterface* provider, ScriptServiceInterface* script, const char* name)
{
    return registerClassWrapper<T>(provider, script, name);
}
} // namespace

// The chain of && stops at the first failure: if "Sprite" fails, "Animation" and those after it
// are not attempted, while the wrappers set before it stay with the service.
bool registerClassWrappers(ServiceProviderInterface* provider)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(provider);
    // Checked once for the whole chain, because the registration step calls `setWrapper` on this
    // pointer without a test of its own.
    if (script == nullptr)
    {
        LOGGER_ERROR(provider)("registerClassWrappers no script service");
        return false;
    }
    // The table order of the wrapped classes; the node classes and the video, sound, emitter and shape
    // resources join at their places when they exist.
    return wrapper_<Node>(provider, script, "Node") && wrapper_<Layer>(provider, script, "Layer") &&
           wrapper_<Layer2D>(provider, script, "Layer2D") &&
           wrapper_<HotSpot>(provider, script, "HotSpot") &&
           wrapper_<HotSpotImage>(provider, script, "HotSpotImage") &&
           wrapper_<HotSpotShape>(provider, script, "HotSpotShape") &&
           wrapper_<Sprite>(provider, script, "Sprite") &&
           wrapper_<Animation>(provider, script, "Animation") &&
           wrapper_<Arrow>(provider, script, "Arrow") &&
           wrapper_<TextField>(provider, script, "TextField") &&
           wrapper_<SoundEmitter>(provider, script, "SoundEmitter") &&
           wrapper_<ParticleEmitter>(provider, script, "ParticleEmitter") &&
           wrapper_<Movie>(provider, script, "Movie") && wrapper_<MovieSlot>(provider, script, "MovieSlot") &&
           wrapper_<MovieInternalObject>(provider, script, "MovieInternalObject") &&
           wrapper_<Point>(provider, script, "Point") &&
           wrapper_<Video>(provider, script, "Video") &&
           wrapper_<Window>(provider, script, "Window") &&
           wrapper_<Camera2D>(provider, script, "Camera2D") &&
           wrapper_<ResourceReference>(provider, script, "ResourceReference") &&
           wrapper_<ResourceImage>(provider, script, "ResourceImage") &&
           wrapper_<ResourceImageDefault>(provider, script, "ResourceImageDefault") &&
           wrapper_<ResourceAnimation>(provider, script, "ResourceAnimation") &&
           wrapper_<ResourceMovie>(provider, script, "ResourceMovie") &&
           wrapper_<ResourceVideo>(provider, script, "ResourceVideo") &&
           wrapper_<ResourceSound>(provider, script, "ResourceSound") &&
           wrapper_<ResourceImageSolid>(provider, script, "ResourceImageSolid") &&
           wrapper_<ResourceEmitterContainer>(provider, script, "ResourceEmitterContainer") &&
           wrapper_<ResourceShape>(provider, script, "ResourceShape") &&
           wrapper_<ResourceFont>(provider, script, "ResourceFont") &&
           wrapper_<ResourceWindow>(provider, script, "ResourceWindow") &&
           wrapper_<ResourceImageMultiplyRGBAndAlpha>(provider, script, "ResourceImageMultiplyRGBAndAlpha") &&
           wrapper_<ResourceImageCombineRGBAndAlpha>(provider, script, "ResourceImageCombineRGBAndAlpha") &&
           wrapper_<ResourceImageSubstract>(provider, script, "ResourceImageSubstract") &&
           wrapper_<ResourceInternalObject>(provider, script, "ResourceInternalObject");
}
} // namespace Ostrel
