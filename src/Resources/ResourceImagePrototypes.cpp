/*
 * Makes the resource classes creatable by name: each gets a generator, registered with the
 * prototype service under one shared category. ResourceManager::generate_ later asks that service
 * for an object by the type text of a record, so the names given here must match the types written
 * in resource files.
 */
#include "Resources/ResourceImagePrototypes.h"

#include "Kernel/Log/Logger.h"
#include "Services/PrototypeGenerator.h"
#include "Services/PrototypeServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Text/StringizeService.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceImageCombineRGBAndAlpha.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceImageMultiplyRGBAndAlpha.h"
#include "Resources/ResourceImageSolid.h"
#include "Resources/ResourceImageSubstract.h"
#include "Resources/ResourceInternalObject.h"
#include "Resources/ResourceWindow.h"

namespace Ostrel
{
namespace
{
// Creates the generator for T and offers it to the service. If the service refuses, the generator
// still belongs to this function and is destroyed here; once accepted, it is left with the
// service.
template <class T>
bool addGenerator(ServiceProviderInterface* provider, PrototypeServiceInterface* prototypes,
                  const const_string& category, const char* name)
{
    auto* generator = new ResourcePrototypeGenerator<T>(provider);
    if (!prototypes->addPrototype(category, Helper::stringizeString(provider, name), generator))
    {
        generator->destroy();
        LOGGER_ERROR(provider)("registerImageResourcePrototypes: can't add prototype Resource %s", name);
        return false;
    }
    return true;
}
} // namespace

bool registerImageResourcePrototypes(ServiceProviderInterface* provider)
{
    auto* prototypes = getService<PrototypeServiceInterface>(provider);
    if (prototypes == nullptr)
    {
        LOGGER_ERROR(provider)("registerImageResourcePrototypes: no PrototypeService");
        return false;
    }
    const const_string category = Helper::stringizeString(provider, "Resource");
    bool result = addGenerator<ResourceImageDefault>(provider, prototypes, category, "ResourceImageDefault");
    // The call stands left of && so that it runs even after an earlier failure. If this second
    // registration is refused, result becomes false, yet the six after it are still attempted and
    // each refusal is logged. Generators already accepted stay registered when the function
    // returns false.
    result = addGenerator<ResourceImageSolid>(provider, prototypes, category, "ResourceImageSolid") && result;
    result = addGenerator<ResourceImageSubstract>(provider, prototypes, category, "ResourceImageSubstract") &&
             result;
    result = addGenerator<ResourceImageCombineRGBAndAlpha>(provider, prototypes, category,
                                                           "ResourceImageCombineRGBAndAlpha") &&
             result;
    result = addGenerator<ResourceImageMultiplyRGBAndAlpha>(provider, prototypes, category,
                                                            "ResourceImageMultiplyRGBAndAlpha") &&
             result;
    result = addGenerator<ResourceAnimation>(provider, prototypes, category, "ResourceAnimation") && result;
    result = addGenerator<ResourceWindow>(provider, prototypes, category, "ResourceWindow") && result;
    result = addGenerator<ResourceInternalObject>(provider, prototypes, category, "ResourceInternalObject") &&
             result;
    return result;
}
} // namespace Ostrel
