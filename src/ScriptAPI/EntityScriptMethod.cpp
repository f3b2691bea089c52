// The entity API's module functions: script classes registered as entity, scene and arrow prototypes,
// and entities made and imported by prototype name.

#include "ScriptAPI/EntityPrototypeGenerator.h"
#include "ScriptAPI/ScriptEntityApi.h"
#include "ScriptAPI/ScriptFunctionNames.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Nodes/Arrow.h"
#include "Nodes/Entity.h"
#include "Nodes/Scene.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptServiceInterface.h"
#include "Services/Consts.h"
#include "Services/NodeServiceInterface.h"

namespace Ostrel
{
PythonPrototypeGenerator::PythonPrototypeGenerator(ServiceProviderInterface* provider,
                                                   const const_string& category,
                                                   const const_string& prototype, PyObject* type)
    : m_serviceProvider(provider), m_category(category), m_prototype(prototype), m_type(type)
{
    Py_XINCREF(m_type);
}

PythonPrototypeGenerator::~PythonPrototypeGenerator()
{
    Py_XDECREF(m_type);
}

Factorable* EntityPrototypeGenerator::generate(const const_string&, const const_string&)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    Consts* consts = getService<Consts>(m_serviceProvider);
    Entity* entity = nullptr;
    if (script != nullptr && consts != nullptr)
    {
        entity = script->createEntity(consts->c_Entity, m_prototype, m_type);
    }
    if (entity == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("EntityPrototypeGenerator can't generate %s %s", m_category.c_str(), m_prototype.c_str());
        return nullptr;
    }
    return entity;
}

namespace
{
// The object behind the entity API's module functions.
class EntityScriptMethod
{
public:
    explicit EntityScriptMethod(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

    bool addEntityPrototype(const const_string& name, PyObject* type)
    {
        return addPrototype_(&Consts::c_Entity, Sapline::class_id<Entity>(), name, type);
    }
    bool addScenePrototype(const const_string& name, PyObject* type)
    {
        return addPrototype_(&Consts::c_Scene, Sapline::class_id<Scene>(), name, type);
    }
    bool addArrowPrototype(const const_string& name, PyObject* type)
    {
        return addPrototype_(&Consts::c_Arrow, Sapline::class_id<Arrow>(), name, type);
    }

    // The entity's script object (a new reference), parked under the node service's holder until a
    // script attaches it; null (the call fails) when none is made.
    PyObject* createEntity(const const_string& name)
    {
        PrototypeServiceInterface* prototypes = getService<PrototypeServiceInterface>(m_serviceProvider);
        NodeServiceInterface* nodes = getService<NodeServiceInterface>(m_serviceProvider);
        const Consts* consts = consts_();
        Factorable* made = nullptr;
        if (prototypes != nullptr && nodes != nullptr && consts != nullptr)
        {
            made = prototypes->generatePrototype(consts->c_Entity, name);
        }
        auto* entity = dynamic_cast<Entity*>(made);
        PyObject* embed = entity != nullptr ? entity->getEmbed() : nullptr;
        if (embed == nullptr)
        {
            if (made != nullptr)
            {
                // A generator of another kind made something that is no entity with a script object.
                made->destroy();
            }
            LOGGER_ERROR(m_serviceProvider)("Error: can't create Entity '%s'", name.c_str());
            return nullptr;
        }
        nodes->addHomeless(entity);
        Py_INCREF(embed);
        return embed;
    }

    // The script type registered under the name (a new reference); None for a prototype that no script
    // class makes, and for an unknown name after a line.
    PyObject* importEntity(const const_string& name)
    {
        PrototypeServiceInterface* prototypes = getService<PrototypeServiceInterface>(m_serviceProvider);
        const Consts* consts = consts_();
        PrototypeGeneratorInterface* generator = nullptr;
        if (prototypes == nullptr || consts == nullptr ||
            !prototypes->hasPrototype(consts->c_Entity, name, &generator))
        {
            LOGGER_ERROR(m_serviceProvider)("Error: can't import Entity '%s'", name.c_str());
            return Sapline::ret_none();
        }
        auto* scripted = dynamic_cast<PythonPrototypeGenerator*>(generator);
        if (scripted == nullptr || scripted->getScriptType() == nullptr)
        {
            return Sapline::ret_none();
        }
        PyObject* type = scripted->getScriptType();
        Py_INCREF(type);
        return type;
    }

    bool defFunctions()
    {
        return def_("addEntityPrototype", &EntityScriptMethod::addEntityPrototype) &&
               def_("addScenePrototype", &EntityScriptMethod::addScenePrototype) &&
               def_("addArrowPrototype", &EntityScriptMethod::addArrowPrototype) &&
               def_("createEntity", &EntityScriptMethod::createEntity) &&
               def_("importEntity", &EntityScriptMethod::importEntity);
    }

    void detach() { m_functions.detach(); }

private:
    // The first successful look-up is kept; null (the callers fail) without the constants.
    const Consts* consts_()
    {
        if (m_consts == nullptr)
        {
            m_consts = getService<Consts>(m_serviceProvider);
        }
        return m_consts;
    }

    // The type must be a script class derived from the bound class of the category, so that the player
    // gets a scene from a scene prototype and the game an arrow from an arrow prototype; the binding
    // layer then releases the engine part of its instances as for any class derived from a bound class.
    bool addPrototype_(const_string Consts::*member, uint32_t classId, const const_string& name,
                       PyObject* type)
    {
        const Consts* consts = consts_();
        const const_string& category = consts != nullptr ? consts->*member : name;
        PyTypeObject* bound = Sapline::get_class_type(classId);
        bool prepared = type != nullptr && bound != nullptr && PyType_Check(type) != 0 &&
                        PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(type), bound) != 0;
        if (prepared)
        {
            try
            {
                prepared = Sapline::setup_type_finalizer(reinterpret_cast<PyTypeObject*>(type));
            }
            catch (const Sapline::Sapline_exception&)
            {
                Sapline::check_error();
                prepared = false;
            }
        }
        PrototypeServiceInterface* prototypes = getService<PrototypeServiceInterface>(m_serviceProvider);
        if (!prepared || prototypes == nullptr || consts == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("PythonPrototypeGenerator prototype %s invalid type initialize", category.c_str());
            return false;
        }
        return prototypes->addPrototype(
            category, name, new EntityPrototypeGenerator(m_serviceProvider, category, name, type));
    }

    template <class M> bool def_(const char* name, M member)
    {
        return m_functions.def(m_serviceProvider, "EntityScriptMethod", name, this, member);
    }

    ServiceProviderInterface* m_serviceProvider;
    const Consts* m_consts = nullptr;
    ScriptFunctionNames m_functions;
};

EntityScriptMethod* s_entityScriptMethod = nullptr;
} // namespace

bool registerEntityApi(ServiceProviderInterface* provider)
{
    if (s_entityScriptMethod != nullptr)
    {
        LOGGER_ERROR(provider)("registerEntityApi the entity API is registered already");
        return false;
    }
    if (!registerEntityClasses(provider))
    {
        return false;
    }
    s_entityScriptMethod = new EntityScriptMethod(provider);
    return s_entityScriptMethod->defFunctions();
}

void unregisterEntityApi()
{
    if (s_entityScriptMethod == nullptr)
    {
        return;
    }
    s_entityScriptMethod->detach();
    delete s_entityScriptMethod;
    s_entityScriptMethod = nullptr;
}
} // namespace Ostrel
