#include "Nodes/Entity.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Nodes/EventableCall.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineTypeCast.h"
#include "Script/ScriptEntity.h"
#include "Services/NodeServiceInterface.h"

namespace Ostrel
{
namespace
{
// Main thread only, like every node.
uint32_t s_liveEntities = 0;

struct EntityHandler
{
    int32_t event;
    const char* method;
};

// The handlers an entity takes from its script object.
constexpr EntityHandler s_entityHandlers[] = {
    {EVENT_DESTROY, "onDestroy"},       {EVENT_PREPARATION, "onPreparation"},
    {EVENT_ACTIVATE, "onActivate"},     {EVENT_PREPARATION_DEACTIVATE, "onPreparationDeactivate"},
    {EVENT_DEACTIVATE, "onDeactivate"}, {EVENT_COMPILE, "onCompile"},
    {EVENT_RELEASE, "onRelease"},       {EVENT_CREATE, "onCreate"},
};
} // namespace

Entity::Entity()
{
    ++s_liveEntities;
}

Entity::~Entity()
{
    --s_liveEntities;
}

uint32_t Entity::getLiveCount()
{
    return s_liveEntities;
}

void Entity::raise_(int32_t event)
{
    PyObject* handler = getEvent(event);
    if (handler == nullptr)
    {
        return;
    }
    EventableCall(m_serviceProvider, event, handler).call("()");
}

void Entity::onCreate()
{
    // A handler that destroys the entity parks it: its maker still has it in hand.
    PassScope pass(this);
    raise_(EVENT_CREATE);
}

void Entity::parkScriptMade()
{
    NodeServiceInterface* nodes = getService<NodeServiceInterface>(m_serviceProvider);
    if (nodes == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Entity::parkScriptMade '%s' no node service", getName().c_str());
        return;
    }
    nodes->addHomeless(this);
    m_scriptMadeHolder = getParent();
}

void Entity::unparkScriptMade()
{
    Node* holder = m_scriptMadeHolder.get();
    m_scriptMadeHolder = nullptr;
    if (holder != nullptr && getParent() == holder)
    {
        holder->removeChildren(this);
    }
}

bool Entity::_destroy()
{
    if (m_destroying)
    {
        // A handler that this destruction runs ("onDestroy", "onRelease", a child's) destroys the entity
        // again: the destruction under way frees it.
        return false;
    }
    if (getPassCounter() > 0)
    {
        // Parked by the node's destroy; "onDestroy" waits for the real destruction.
        return Node::_destroy();
    }
    m_destroying = true;
    raise_(EVENT_DESTROY);
    const bool destroyed = Node::_destroy();
    m_destroying = false;
    return destroyed;
}

bool Entity::_activate()
{
    raise_(EVENT_PREPARATION);
    return Node::_activate();
}

void Entity::_afterActivate()
{
    Node::_afterActivate();
    raise_(EVENT_ACTIVATE);
}

void Entity::_deactivate()
{
    Node::_deactivate();
    raise_(EVENT_PREPARATION_DEACTIVATE);
}

void Entity::_afterDeactivate()
{
    Node::_afterDeactivate();
    raise_(EVENT_DEACTIVATE);
}

void Entity::_embedding(PyObject* embed)
{
    Node::_embedding(embed);
    for (const EntityHandler& handler : s_entityHandlers)
    {
        registerEvent(handler.event, handler.method, embed);
    }
}

bool Entity::_compile()
{
    raise_(EVENT_COMPILE);
    return true;
}

void Entity::_release()
{
    raise_(EVENT_RELEASE);
}

// --- The script service's steps on an entity made from a script class. ---

Entity* extractScriptEntity(PyObject* object)
{
    if (object == nullptr)
    {
        return nullptr;
    }
    try
    {
        // The binding layer's look-up of a pointer's cast: the pointer type's own, else the class's
        // (where the class wrapper registers it).
        Sapline::type_cast* cast = Sapline::detail::find_cast<Entity*>();
        if (cast == nullptr)
        {
            Sapline::check_error();
            Sapline::error_message("extract invalid find cast for %.256s", Sapline::type_name<Entity*>());
            Sapline::check_error();
            return nullptr;
        }
        Entity* entity = nullptr;
        if (!cast->extract(object, &entity))
        {
            Sapline::check_error();
            return nullptr;
        }
        return entity;
    }
    catch (const Sapline::Sapline_exception&)
    {
        // The class-id table is full: no cast can be found.
        Sapline::check_error();
        return nullptr;
    }
}

void setupScriptEntity(Entity* entity, ServiceProviderInterface* provider, PyObject* embed,
                       const const_string& type, const const_string& prototype)
{
    entity->setServiceProvider(provider);
    entity->setEmbed(embed);
    entity->setType(type);
    entity->setPrototype(prototype);
    entity->unparkScriptMade();
    entity->onCreate();
}
} // namespace Ostrel
