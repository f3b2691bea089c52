#pragma once

#include "Kernel/Core/ConstString.h"
#include "Services/RenderMaterial.h"
#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
using Tolvex::const_string;

// The material groups by name, registered as "RenderMaterialManager".
class RenderMaterialServiceInterface : public ServiceInterface
{
public:
    // Creates the engine's groups; always true.
    virtual bool initialize() = 0;
    // Deletes every group; pointers into them are dangling afterwards.
    virtual void finalize() = 0;
    // Kept for callers that look a material up by its value; answers null.
    virtual const RenderMaterial* findMaterial(uint32_t value) const = 0;
    // The group of the name, or null with a log line.
    virtual const RenderMaterialGroup* getMaterialGroup(const const_string& name) const = 0;
    // Builds a group from a template under a new name; false with a log line when the name is taken.
    virtual bool createMaterialGroup(const const_string& name, const RenderMaterial& material) = 0;
    // Deletes the group of the name; an absent name is logged.
    virtual void removeMaterialGroup(const const_string& name) = 0;

protected:
    ~RenderMaterialServiceInterface() = default;
};

OSTREL_SERVICE_KEY(RenderMaterialServiceInterface, "RenderMaterialManager");

bool createRenderMaterialManager(RenderMaterialServiceInterface** out);
void destroyRenderMaterialManager(RenderMaterialServiceInterface* service);
} // namespace Ostrel
