#include "ScriptAPI/ScriptResourceApi.h"

#include "Kernel/Log/Logger.h"
#include "Script/ScriptServiceInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Threads/ThreadTask.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceImageCombineRGBAndAlpha.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceImageMultiplyRGBAndAlpha.h"
#include "Resources/ResourceImageSolid.h"
#include "Resources/ResourceImageSubstract.h"
#include "Resources/ResourceInternalObject.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceWindow.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptClassWrapper.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace Ostrel
{
namespace Detail
{
void logWrongClass(ServiceProviderInterface* provider, Scriptable* scriptable, const char* className)
{
    const auto* identity = dynamic_cast<const Identity*>(scriptable);
    const char* type = identity != nullptr ? identity->getType().c_str() : "";
    // The object's own class, readable.
    const char* mangled = typeid(*scriptable).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    LOGGER_ERROR(provider)
    ("ScriptClassWrapper::wrap object of type '%s' is a '%s', not a '%s'", type,
     status == 0 && demangled != nullptr ? demangled : mangled, className);
    std::free(demangled);
}
} // namespace Detail

namespace
{
template <class T>
bool wrapper_(ServiceProviderInterface* provider, ScriptServiceInterface* script, const char* name)
{
    return Sapline::register_class(provider, name,
                                   [provider, script, name]
                                   {
                                       ScriptClassInterface* wrapper =
                                           new ScriptClassWrapper<T>(provider, name);
                                       script->setWrapper(Helper::stringizeString(provider, name), wrapper);
                                   });
}

// A class scripts only receive: no construction, and its script objects never own the engine object.
template <class C, class... B> Sapline::class_registrar<C> registrar_(const char* name)
{
    return Sapline::class_registrar<C>(name, nullptr, &Sapline::refuse_new, &Sapline::destroy_nothing, false,
                                       nullptr, Sapline::bases<B...>{});
}

// The cast that makes a new holder at every conversion, for the mixins and the task.
template <class C> void plainCast_()
{
    Sapline::registration_type_cast(Sapline::class_id<C>(),
                                    Sapline::type_cast_ptr(new Sapline::extract_class_type_ptr<C>));
}

// A resource class without methods of its own, whose cast its wrapper registered.
template <class C, class B> bool resourceClass_(ServiceProviderInterface* provider, const char* name)
{
    return Sapline::register_class(provider, name, [name] { registrar_<C, B>(name); });
}
} // namespace

bool registerClassWrappers(ServiceProviderInterface* provider)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(provider);
    if (script == nullptr)
    {
        LOGGER_ERROR(provider)("registerClassWrappers no script service");
        return false;
    }
    // The table order of the wrapped classes; the movie, video, sound, emitter, shape and font resources
    // join at their places when they exist.
    return wrapper_<ResourceReference>(provider, script, "ResourceReference") &&
           wrapper_<ResourceImage>(provider, script, "ResourceImage") &&
           wrapper_<ResourceImageDefault>(provider, script, "ResourceImageDefault") &&
           wrapper_<ResourceAnimation>(provider, script, "ResourceAnimation") &&
           wrapper_<ResourceImageSolid>(provider, script, "ResourceImageSolid") &&
           wrapper_<ResourceWindow>(provider, script, "ResourceWindow") &&
           wrapper_<ResourceImageMultiplyRGBAndAlpha>(provider, script, "ResourceImageMultiplyRGBAndAlpha") &&
           wrapper_<ResourceImageCombineRGBAndAlpha>(provider, script, "ResourceImageCombineRGBAndAlpha") &&
           wrapper_<ResourceImageSubstract>(provider, script, "ResourceImageSubstract") &&
           wrapper_<ResourceInternalObject>(provider, script, "ResourceInternalObject");
}

bool registerResourceClasses(ServiceProviderInterface* provider)
{
    return Sapline::register_class(provider, "Scriptable",
                                   []
                                   {
                                       registrar_<Scriptable>("Scriptable");
                                       plainCast_<Scriptable>();
                                   }) &&
           Sapline::register_class(provider, "Identity",
                                   []
                                   {
                                       registrar_<Identity>("Identity")
                                           .def_method("setName", &Identity::setName)
                                           .def_method("getName", &Identity::getName)
                                           .def_method("getType", &Identity::getType)
                                           .def_method("setTag", &Identity::setTag)
                                           .def_method("getTag", &Identity::getTag)
                                           .def_method("getUniqueId", &Identity::getUniqueId);
                                       plainCast_<Identity>();
                                   }) &&
           Sapline::register_class(provider, "Resource",
                                   []
                                   {
                                       // compile and release dispatch to the object's own class.
                                       registrar_<Resource>("Resource")
                                           .def_method("compile", &Resource::compile)
                                           .def_method("release", &Resource::release)
                                           .def_method("isCompile", &Resource::isCompile);
                                       plainCast_<Resource>();
                                   }) &&
           Sapline::register_class(provider, "Reference",
                                   []
                                   {
                                       registrar_<Reference>("Reference")
                                           .def_method("incrementReference", &Reference::incrementReference)
                                           .def_method("decrementReference", &Reference::decrementReference)
                                           .def_method("countReference", &Reference::countReference);
                                       plainCast_<Reference>();
                                   }) &&
           Sapline::register_class(provider, "ResourceReference",
                                   []
                                   {
                                       registrar_<ResourceReference, Resource, Identity, Reference>(
                                           "ResourceReference")
                                           .def_method("getCategory", &ResourceReference::getCategory)
                                           .def_method("getGroup", &ResourceReference::getGroup);
                                   }) &&
           // Scripts see the image kinds below the resource base directly, whatever their engine base.
           resourceClass_<ResourceImage, ResourceReference>(provider, "ResourceImage") &&
           resourceClass_<ResourceImageDefault, ResourceImage>(provider, "ResourceImageDefault") &&
           resourceClass_<ResourceAnimation, ResourceReference>(provider, "ResourceAnimation") &&
           resourceClass_<ResourceImageSolid, ResourceReference>(provider, "ResourceImageSolid") &&
           resourceClass_<ResourceInternalObject, ResourceReference>(provider, "ResourceInternalObject") &&
           resourceClass_<ResourceWindow, ResourceReference>(provider, "ResourceWindow") &&
           resourceClass_<ResourceImageMultiplyRGBAndAlpha, ResourceReference>(
               provider, "ResourceImageMultiplyRGBAndAlpha") &&
           resourceClass_<ResourceImageCombineRGBAndAlpha, ResourceReference>(
               provider, "ResourceImageCombineRGBAndAlpha") &&
           resourceClass_<ResourceImageSubstract, ResourceReference>(provider, "ResourceImageSubstract") &&
           Sapline::register_class(provider, "Task",
                                   []
                                   {
                                       registrar_<ThreadTask>("Task");
                                       plainCast_<ThreadTask>();
                                   });
}
} // namespace Ostrel
