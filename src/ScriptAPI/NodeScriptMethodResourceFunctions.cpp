// The module functions on the resource service and the text service, on images and on hot-spot masks:
// look-ups and existence tests by name, references taken and given back for scripts, visits of the
// resources of one category and group, the default font name, an image written to the user's folder, an
// image resource made or given a new file, and the size of a hot spot's mask.

#include "ScriptAPI/NodeScriptMethod.h"

#include "Kernel/Text/StringizeService.h"
#include "Nodes/HotSpotImage.h"
#include "Resources/ResourceHIT.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceReference.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/ResourceVisitor.h"
#include "Resources/TextServiceInterface.h"
#include "Script/Sapline/Sapline.h"
#include "Services/RenderTextureServiceInterface.h"

#include <vector>

namespace Ostrel
{
namespace
{
// Collects the resources of one category and group in the service's order; the callable is called for
// them once the service's walk is over, so that a callable that creates, compiles or releases resources
// never changes the table under the walk, and is called for the resources there when the visit began.
class MyResourceVisitor : public ResourceVisitor
{
public:
    MyResourceVisitor(const const_string& category, const const_string& group, PyObject* callable)
        : m_category(category), m_group(group), m_callable(callable)
    {
    }

    void visit(ResourceReference* resource) override
    {
        if (resource->getCategory() == m_category && resource->getGroup() == m_group && accepts(resource))
        {
            m_found.push_back(resource);
        }
    }

    // Calls the callable with each resource's script object ("(O)"); a script error is printed and
    // cleared by the call, and the visit goes on. Resources live as long as the service: none of those
    // collected is gone by now.
    void callBack()
    {
        for (ResourceReference* resource : m_found)
        {
            if (!accepts(resource))
            {
                continue;
            }
            PyObject* object = Sapline::ptr_nothrow<ResourceReference*>(resource);
            if (object == nullptr)
            {
                continue;
            }
            Sapline::call(m_callable, "(O)", object);
            Py_DECREF(object);
        }
    }

protected:
    ~MyResourceVisitor() = default;
    virtual bool accepts(ResourceReference*) const { return true; }

private:
    const_string m_category;
    const_string m_group;
    // Held by the call's argument tuple while the visit runs.
    PyObject* m_callable;
    std::vector<ResourceReference*> m_found;
};

class MyAnyResourceVisitor final : public MyResourceVisitor
{
public:
    using MyResourceVisitor::MyResourceVisitor;
};

// Only the compiled ones, as they are when the walk reaches them and again when the callable is called
// (an earlier call may have released a later resource).
class ResourceVisitorGetAlreadyCompiled final : public MyResourceVisitor
{
public:
    using MyResourceVisitor::MyResourceVisitor;

protected:
    bool accepts(ResourceReference* resource) const override { return resource->isCompile(); }
};

template <class Visitor>
void visitResources_(const NodeScriptMethod& method, const char* function, const const_string& category,
                     const const_string& group, PyObject* callable)
{
    auto* resources = method.need<ResourceServiceInterface>(function);
    if (resources == nullptr)
    {
        return;
    }
    Visitor visitor(category, group, callable);
    resources->visitResources(&visitor);
    visitor.callBack();
}
} // namespace

ResourceReference* NodeScriptMethod::s_getResourceReference(const const_string& name)
{
    auto* resources = need<ResourceServiceInterface>("getResourceReference");
    if (resources == nullptr)
    {
        return nullptr;
    }
    ResourceReference* resource = resources->getResourceReference(name);
    if (resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Ostrel.getResourceReference: not exist resource %s", name.c_str());
    }
    return resource;
}

bool NodeScriptMethod::s_hasResource(const const_string& name)
{
    auto* resources = need<ResourceServiceInterface>("hasResource");
    return resources != nullptr && resources->hasResource(name, nullptr);
}

bool NodeScriptMethod::s_validResource(const const_string& name)
{
    auto* resources = need<ResourceServiceInterface>("validResource");
    return resources != nullptr && resources->validResource(name);
}

bool NodeScriptMethod::s_directResourceCompile(const const_string& name)
{
    auto* resources = need<ResourceServiceInterface>("directResourceCompile");
    return resources != nullptr && resources->directResourceCompile(name);
}

void NodeScriptMethod::s_directResourceRelease(const const_string& name)
{
    if (auto* resources = need<ResourceServiceInterface>("directResourceRelease"))
    {
        resources->directResourceRelease(name);
    }
}

void NodeScriptMethod::s_visitResources(const const_string& category, const const_string& group, PyObject* cb)
{
    visitResources_<MyAnyResourceVisitor>(*this, "visitResources", category, group, cb);
}

void NodeScriptMethod::s_visitCompiledResources(const const_string& category, const const_string& group,
                                                PyObject* cb)
{
    visitResources_<ResourceVisitorGetAlreadyCompiled>(*this, "visitCompiledResources", category, group, cb);
}

bool NodeScriptMethod::s_existText(const const_string& key)
{
    auto* texts = need<TextServiceInterface>("existText");
    return texts != nullptr && texts->existText(key, nullptr);
}

void NodeScriptMethod::s_setDefaultResourceFontName(const const_string& name)
{
    if (auto* texts = need<TextServiceInterface>("setDefaultResourceFontName"))
    {
        texts->setDefaultResourceFontName(name);
    }
}

const_string NodeScriptMethod::s_getDefaultResourceFontName()
{
    auto* texts = need<TextServiceInterface>("getDefaultResourceFontName");
    return texts != nullptr ? texts->getDefaultResourceFontName() : const_string::none();
}

void NodeScriptMethod::s_writeImageToFile(const const_string& resourceName, const const_string& fileName)
{
    auto* resources = need<ResourceServiceInterface>("writeImageToFile");
    auto* textures = need<RenderTextureServiceInterface>("writeImageToFile");
    if (resources == nullptr || textures == nullptr)
    {
        return;
    }
    ResourceReference* found = nullptr;
    if (!resources->hasResource(resourceName, &found))
    {
        LOGGER_ERROR(m_serviceProvider)("Error: Image resource not getting '%s'", resourceName.c_str());
        return;
    }
    ResourceImage* image = ResourceImage::cast(found);
    if (image == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("writeImageToFile: resource '%s' is not an image (%s)", resourceName.c_str(),
         found->getType().c_str());
        return;
    }
    // The reference compiles the image for its texture, and goes back once the file is written.
    if (resources->getResource(resourceName) == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Error: Image resource not getting '%s'", resourceName.c_str());
        return;
    }
    const RenderTexturePtr& texture = image->getTexture();
    if (texture == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("writeImageToFile: image '%s' has no texture", resourceName.c_str());
    }
    else
    {
        // Always the user's folder: the file group refuses a name that leads out of it (a ".." segment, an
        // absolute path), and the texture manager logs its own failures.
        textures->saveImage(texture, Helper::stringizeString(m_serviceProvider, "user"),
                            Helper::stringizeString(m_serviceProvider, "pngImage"), fileName);
    }
    image->decrementReference();
}

void NodeScriptMethod::s_createImageResource(const const_string& resourceName, const const_string& category,
                                             const const_string& fileName)
{
    auto* resources = need<ResourceServiceInterface>("createImageResource");
    if (resources == nullptr)
    {
        return;
    }
    ResourceReference* found = nullptr;
    if (resources->hasResource(resourceName, &found))
    {
        auto* image = dynamic_cast<ResourceImageDefault*>(found);
        if (image == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("createImageResource: resource '%s' is %s, not a ResourceImageDefault", resourceName.c_str(),
             found->getType().c_str());
            return;
        }
        image->setImagePath(fileName);
        // The new file takes the old one's place at once where the image is in use: a compiled image
        // without its texture would show nothing.
        image->recompile();
        return;
    }
    auto* created = dynamic_cast<ResourceImageDefault*>(
        resources->createResource(category, const_string::none(), resourceName,
                                  Helper::stringizeString(m_serviceProvider, "ResourceImageDefault")));
    if (created == nullptr)
    {
        // The resource service said why.
        return;
    }
    created->setImagePath(fileName);
}

gx::vec2f NodeScriptMethod::s_getHotSpotImageSize(HotSpotImage* hotspot)
{
    if (hotspot == nullptr || !hotspot->isCompile())
    {
        return gx::vec2f(0.f, 0.f);
    }
    // The mask it compiled with.
    const ResourceHIT* hit = hotspot->getResourceHIT();
    if (hit == nullptr)
    {
        return gx::vec2f(0.f, 0.f);
    }
    return gx::vec2f(static_cast<float>(hit->getWidth()), static_cast<float>(hit->getHeight()));
}
} // namespace Ostrel
