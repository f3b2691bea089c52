/*
 * Registers the script classes for identity, resources and the thread task, in three runs that the
 * node API calls between its own classes. Each class is set up in a lambda that
 * Sapline::register_class runs under the class's name, and the results are joined with &&, so the
 * first failure ends the run and skips what follows. The order is part of the contract: a base has
 * to be registered before a class that names it. Classes whose cast comes from a class wrapper get
 * no cast here, while the plain ones register theirs right after the class.
 */
#include "ScriptAPI/ScriptResourceApi.h"

#include "Kernel/Threads/ThreadTask.h"
#include "Movie/ResourceEmitterContainer.h"
#include "Movie/ResourceMovie.h"
#include "Movie/ResourceSound.h"
#include "Movie/ResourceVideo.h"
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
#include "ScriptAPI/ScriptClassRegistrar.h"

namespace Ostrel
{
namespace
{
// A resource class without methods of its own, whose cast its wrapper registered.
template <class C, class B> bool resourceClass_(ServiceProviderInterface* provider, const char* name)
{
    // The lambda copies the pointer and not the text, so the name must last until the body has
    // run; the callers below pass string literals, which last as long as the program. For
    // ResourceMovie the body becomes receivedClass<ResourceMovie,
    // ResourceReference>("ResourceMovie").
    return Sapline::register_class(provider, name, [name] { receivedClass<C, B>(name); });
}
} // namespace

// Has to run before registerResourceClasses, because ResourceReference names Identity as one of
// its bases.
bool registerIdentityClasses(ServiceProviderInterface* provider)
{
    // If "Scriptable" fails, "Identity" is not tried and the caller gets false; nothing here takes
    // back a class that was already registered.
    return Sapline::register_class(provider, "Scriptable",
                                   []
                                   {
                                       receivedClass<Scriptable>("Scriptable");
                                       // The cast is registered in the same body as its class, so
                                       // both come under the one result that register_class
                                       // returns.
                                       registerPlainCast<Scriptable>();
                                   }) &&
           Sapline::register_class(provider, "Identity",
                                   []
                                   {
                                       // Classes that list Identity as a base, such as
                                       // ResourceReference below, do not repeat these accessors in
                                       // their own lists.
                                       receivedClass<Identity>("Identity")
                                           .def_method("setName", &Identity::setName)
                                           .def_method("getName", &Identity::getName)
                                           .def_method("getType", &Identity::getType)
                                           .def_method("setTag", &Identity::setTag)
                                           .def_method("getTag", &Identity::getTag)
                                           .def_method("getUniqueId", &Identity::getUniqueId);
                                       registerPlainCast<Identity>();
                                   });
}

// Goes from the bases to the classes built on them: Resource and Reference, then
// ResourceReference, then the concrete kinds. Moving a concrete kind above ResourceReference would
// name a base that is not registered yet.
bool registerResourceClasses(ServiceProviderInterface* provider)
{
    // One && chain, so a false result does not tell which class failed, and the classes before the
    // failing one stay registered as far as this function is concerned.
    return Sapline::register_class(provider, "Resource",
                                   []
                                   {
                                       // compile and release dispatch to the object's own class.
                                       receivedClass<Resource>("Resource")
                                           .def_method("compile", &Resource::compile)
                                           .def_method("release", &Resource::release)
                                           .def_method("isCompile", &Resource::isCompile);
                                       registerPlainCast<Resource>();
                                   }) &&
           Sapline::register_class(provider, "Reference",
                                   []
                                   {
                                       // Scripts get direct access to the count, the same kind of
                                       // count that a played sound gives back through
                                       // decrementReference. A script that increments must
                                       // therefore decrement once as well, or the resource stays
                                       // held.
                                       receivedClass<Reference>("Reference")
                                           .def_method("incrementReference", &Reference::incrementReference)
                                           .def_method("decrementReference", &Reference::decrementReference)
                                           .def_method("countReference", &Reference::countReference);
                                       registerPlainCast<Reference>();
                                   }) &&
           Sapline::register_class(provider, "ResourceReference",
                                   []
                                   {
                                       // Three bases are named, and all three must already be
                                       // known: Resource and Reference from just above, Identity
                                       // from registerIdentityClasses. Unlike those three, this
                                       // class gets no plain cast here.
                                       receivedClass<ResourceReference, Resource, Identity, Reference>(
                                           "ResourceReference")
                                           .def_method("getCategory", &ResourceReference::getCategory)
                                           .def_method("getGroup", &ResourceReference::getGroup);
                                   }) &&
           // Scripts see the image kinds below the resource base directly, whatever their engine base.
           resourceClass_<ResourceImage, ResourceReference>(provider, "ResourceImage") &&
           resourceClass_<ResourceImageDefault, ResourceImage>(provider, "ResourceImageDefault") &&
           resourceClass_<ResourceMovie, ResourceReference>(provider, "ResourceMovie") &&
           resourceClass_<ResourceAnimation, ResourceReference>(provider, "ResourceAnimation") &&
           resourceClass_<ResourceVideo, ResourceReference>(provider, "ResourceVideo") &&
           resourceClass_<ResourceSound, ResourceReference>(provider, "ResourceSound") &&
           resourceClass_<ResourceImageSolid, ResourceReference>(provider, "ResourceImageSolid") &&
           resourceClass_<ResourceEmitterContainer, ResourceReference>(provider, "ResourceEmitterContainer") &&
           resourceClass_<ResourceInternalObject, ResourceReference>(provider, "ResourceInternalObject") &&
           resourceClass_<ResourceShape, ResourceReference>(provider, "ResourceShape") &&
           resourceClass_<ResourceFont, ResourceReference>(provider, "ResourceFont") &&
           resourceClass_<ResourceWindow, ResourceReference>(provider, "ResourceWindow") &&
           resourceClass_<ResourceImageMultiplyRGBAndAlpha, ResourceReference>(
               provider, "ResourceImageMultiplyRGBAndAlpha") &&
           resourceClass_<ResourceImageCombineRGBAndAlpha, ResourceReference>(
               provider, "ResourceImageCombineRGBAndAlpha") &&
           resourceClass_<ResourceImageSubstract, ResourceReference>(provider, "ResourceImageSubstract");
}

// Separate from the resource run because the node API places it after the node classes and before
// the node kinds.
bool registerTaskClass(ServiceProviderInterface* provider)
{
    return Sapline::register_class(provider, "Task",
                                   []
                                   {
                                       // The script name differs from the C++ type: scripts see
                                       // ThreadTask as "Task", so a search for the script name
                                       // will not lead to the class.
                                       receivedClass<ThreadTask>("Task");
                                       registerPlainCast<ThreadTask>();
                                   });
}
} // namespace Ostrel
