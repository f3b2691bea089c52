#include "ScriptAPI/ScriptEntityApi.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Nodes/Arrow.h"
#include "Nodes/Entity.h"
#include "Nodes/Layer.h"
#include "Nodes/Scene.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptClassWrapper.h"
#include "Services/Consts.h"
#include "Services/NodeServiceInterface.h"

namespace Ostrel
{
namespace
{
const const_string& typeName(const Consts& consts, Entity*)
{
    return consts.c_Entity;
}

const const_string& typeName(const Consts& consts, Arrow*)
{
    return consts.c_Arrow;
}

const const_string& typeName(const Consts& consts, Scene*)
{
    return consts.c_Scene;
}

// The new callback of "Entity", "Arrow" and "Scene" (the scope's user is the service provider): a node of the
// class's own type from the node service, whose one script object is the instance being made. It waits
// under the node service's holder of homeless nodes until a script attaches it, so that an instance
// scripts drop never leaks its node. Null (the construction fails with its script error) when no node
// can be made.
template <class T>
void* newNode_(const Sapline::class_type_scope_ptr& scope, PyObject* instance, PyObject*, PyObject*)
{
    auto* provider = static_cast<ServiceProviderInterface*>(scope->get_user());
    Consts* consts = getService<Consts>(provider);
    NodeServiceInterface* nodes = getService<NodeServiceInterface>(provider);
    if (consts == nullptr || nodes == nullptr)
    {
        LOGGER_ERROR(provider)
        ("registerEntityClasses: '%s' made without the node service", scope->get_name());
        return nullptr;
    }
    const const_string& type = typeName(*consts, static_cast<T*>(nullptr));
    NodeInterface* made = nodes->createNode(type);
    T* node = dynamic_cast<T*>(made);
    if (node == nullptr)
    {
        if (made != nullptr)
        {
            // The generator of the type makes another class.
            LOGGER_ERROR(provider)
            ("registerEntityClasses: the node of type '%s' is not a '%s'", type.c_str(), scope->get_name());
            made->destroy();
        }
        return nullptr;
    }
    // The node keeps the instance as its own script object (a reference of its own) and binds its
    // handlers from it.
    Sapline::incref(instance);
    node->setEmbed(instance);
    node->parkScriptMade();
    return node;
}

void registerEntity(ServiceProviderInterface* provider)
{
    Sapline::class_registrar<Entity>("Entity", provider, &newNode_<Entity>, &Sapline::destroy_nothing, false,
                                     nullptr, Sapline::bases<Node>{})
        .def_method("getPrototype", &Entity::getPrototype);
}

void registerArrow(ServiceProviderInterface* provider)
{
    Sapline::class_registrar<Arrow>("Arrow", provider, &newNode_<Arrow>, &Sapline::destroy_nothing, false,
                                    nullptr, Sapline::bases<Entity>{})
        .def_method("setOffsetClick", &Arrow::setOffsetClick)
        .def_method("getOffsetClick", &Arrow::getOffsetClick)
        .def_method("setPolygon", &Arrow::setPolygon)
        .def_method("removePolygon", &Arrow::removePolygon)
        .def_method("getPolygon", &Arrow::getPolygon)
        .def_method("setRadius", &Arrow::setRadius)
        .def_method("getRadius", &Arrow::getRadius);
}

void registerScene(ServiceProviderInterface* provider)
{
    Sapline::class_registrar<Scene>("Scene", provider, &newNode_<Scene>, &Sapline::destroy_nothing, false,
                                    nullptr, Sapline::bases<Entity>{})
        .def_method("isSubScene", &Scene::hasParentScene)
        .def_method("getParentScene", &Scene::getParentScene)
        .def_method("getMainLayer", &Scene::getMainLayer)
        .def_method("setMainLayer", &Scene::setMainLayer);
}
} // namespace

bool registerEntityClasses(ServiceProviderInterface* provider)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(provider);
    if (script == nullptr)
    {
        LOGGER_ERROR(provider)("registerEntityClasses no script service");
        return false;
    }
    return registerClassWrapper<Entity>(provider, script, "Entity") &&
           registerClassWrapper<Scene>(provider, script, "Scene") &&
           Sapline::register_class(provider, "Entity", [provider] { registerEntity(provider); }) &&
           Sapline::register_class(provider, "Arrow", [provider] { registerArrow(provider); }) &&
           Sapline::register_class(provider, "Scene", [provider] { registerScene(provider); });
}
} // namespace Ostrel
