#pragma once

// The kernel of the entity, scene and layer tests: the scene graph's services over the real script
// service, the prototype service with the application's node prototypes and scene category, and the
// script API's classes registered in the application's order, so that nodes made here are handed to real
// scripts as their own script objects and script classes derived from "Entity" and "Scene" make real
// entities. Scripts record what they hear in the list `heard` of `__main__`.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/GamePrototypes.h"
#include "Kernel/Core/FactoryPool.h"
#include "Nodes/Affector.h"
#include "Nodes/Entity.h"
#include "Nodes/Layer.h"
#include "Nodes/Scene.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptEntity.h"
#include "ScriptAPI/NodeScriptKernel.h"
#include "ScriptAPI/ScriptEntityApi.h"
#include "Services/PrototypeServiceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
// An affector that never finishes and adds `label` to a script list when it is stopped.
class ListAffector final : public Affector
{
public:
    PyObject* list = nullptr;
    const char* label = "affector stop";

    bool affect(float) override { return false; }
    void complete() override {}
    void stop() override
    {
        PyObject* text = PyUnicode_FromString(label);
        PyList_Append(list, text);
        Py_DECREF(text);
    }
};

// Destroys a node when a script calls the module function it is bound as (Sapline::def_functor).
struct Destroyer
{
    Node* node = nullptr;
    void destroy() { node->destroy(); }
};

// A plain layer of the tests (the engine makes only its derived layers through prototypes).
class TestLayer final : public Layer
{
};

class EntityTestKernel : public NodeScriptKernel
{
public:
    EntityTestKernel()
    {
        ServiceProviderInterface* services = provider();
        createPrototypeManager(&m_prototypes);
        services->registerService("PrototypeService", m_prototypes);
        EXPECT_TRUE(registerNodePrototypes(services));
        EXPECT_TRUE(registerSceneCategory(services));
        EXPECT_TRUE(registerClasses());
        EXPECT_TRUE(registerEntityApi(services));
        EXPECT_TRUE(run("import Ostrel\nfrom Ostrel import *\nheard = []\n"));
    }

    ~EntityTestKernel()
    {
        // As in the application, the script API goes before the services it reaches (the node API destroys
        // the arrows scripts made); every node goes while the interpreter runs (their handlers may still
        // be called), and before the prototype service frees the pools they live in.
        unregisterEntityApi();
        unregisterNodeApi();
        for (NodeWeak& weak : m_made)
        {
            if (weak && weak->getParent() == nullptr)
            {
                weak->destroy();
            }
        }
        m_made.clear();
        nodes()->finalize();
        EXPECT_EQ(m_layers.getCountObject(), 0u) << "layers outlived the test";
        provider()->unregisterService("PrototypeService");
        destroyPrototypeManager(m_prototypes);
    }

    PrototypeServiceInterface* prototypes() const { return m_prototypes; }

    // A node of the type from the node service, named, kept until the test ends.
    template <class T = Node> T* make(const char* type, const char* name)
    {
        auto* made = dynamic_cast<T*>(nodes()->createNode(str(type)));
        EXPECT_NE(made, nullptr) << type;
        if (made != nullptr)
        {
            made->setName(str(name));
            m_made.emplace_back(made);
        }
        return made;
    }
    Scene* scene(const char* name) { return make<Scene>("Scene", name); }

    // A layer (no prototype makes plain layers), of the type "Layer".
    Layer* layer(const char* name)
    {
        auto* made = static_cast<TestLayer*>(m_layers.createObject());
        made->setServiceProvider(provider());
        made->setType(str("Layer"));
        made->setName(str(name));
        m_made.emplace_back(made);
        return made;
    }

    // The node's script object under `name` in `__main__`.
    void give(const char* name, Node* node)
    {
        PyObject* embed = node->getEmbed();
        ASSERT_NE(embed, nullptr) << name << ": " << errors();
        PyDict_SetItemString(mainDict(), name, embed);
    }
    PyObject* object(const char* name) const { return PyDict_GetItemString(mainDict(), name); }
    // The entity that a script object of `__main__` holds.
    Entity* entityOf(const char* name) const { return extractScriptEntity(object(name)); }

    // An entity from the script class of `__main__` through the script service.
    Entity* create(const char* className, const char* prototype)
    {
        Entity* made = script()->createEntity(str("Entity"), str(prototype), object(className));
        if (made != nullptr)
        {
            m_made.emplace_back(made);
        }
        return made;
    }

    ListAffector* affector()
    {
        auto* made = static_cast<ListAffector*>(m_affectors.createObject());
        made->initialize(provider(), nullptr, 0);
        made->list = object("heard");
        return made;
    }

    std::string heard() const { return eval("heard"); }
    void clearHeard() const { EXPECT_TRUE(run("heard.clear()")); }

private:
    PrototypeServiceInterface* m_prototypes = nullptr;
    FactoryDefault<TestLayer> m_layers;
    FactoryDefault<ListAffector> m_affectors;
    std::vector<NodeWeak> m_made;
};
} // namespace Ostrel::Tests
