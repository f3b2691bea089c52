#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

namespace Ostrel
{
using Tolvex::const_string;

class ResourceReference;
class ResourceVisitor;

// The registry of every resource by name, registered as "ResourceService". It reads resource files,
// makes their resources through the prototype service, hands them out with or without a reference and,
// when it is destroyed, gives back every reference still held and destroys the resources.
class ResourceServiceInterface : public ServiceInterface
{
public:
    // Reads the resource file `path` of the pack `pak`: its includes first, then its resources.
    virtual bool loadResource(const const_string& pak, const const_string& path) = 0;
    // A new resource of the type, registered under the name; null when the type has no prototype or the
    // name is taken.
    virtual ResourceReference* createResource(const const_string& category, const const_string& group,
                                              const const_string& name, const const_string& type) = 0;
    // The resource with one reference taken (compiled by the first), or null; give the reference back
    // with decrementReference.
    virtual ResourceReference* getResource(const const_string& name) = 0;
    // The resource without a reference, or null.
    virtual ResourceReference* getResourceReference(const const_string& name) const = 0;
    virtual bool hasResource(const const_string& name, ResourceReference** resource) const = 0;
    // Whether the resource exists and its files are sound.
    virtual bool validResource(const const_string& name) const = 0;
    virtual bool isResourceType(const const_string& name, const const_string& type) const = 0;
    // The generic visit of every resource, in table order.
    virtual void visitResources(ResourceVisitor* visitor) const = 0;
    // Logs every resource whose files are not sound; compiles nothing.
    virtual void validateResources() const = 0;
    // Takes a reference for a script; true when it was taken.
    virtual bool directResourceCompile(const const_string& name) = 0;
    // Gives back one reference taken by directResourceCompile.
    virtual void directResourceRelease(const const_string& name) = 0;

protected:
    ~ResourceServiceInterface() = default;
};

OSTREL_SERVICE_KEY(ResourceServiceInterface, "ResourceService");

bool createResourceManager(ResourceServiceInterface** out);
void destroyResourceManager(ResourceServiceInterface* service);

} // namespace Ostrel
