/*
 * Makes a scene on request by creating a node of type c_Scene through the node service and naming
 * it after the prototype.
 */
#include "Game/SceneCategoryGenerator.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Services/Consts.h"
#include "Services/NodeInterface.h"
#include "Services/NodeServiceInterface.h"

namespace Ostrel
{
Factorable* SceneCategoryGenerator::generate(const const_string& category, const const_string& prototype)
{
    NodeServiceInterface* nodes = getService<NodeServiceInterface>(m_serviceProvider);
    Consts* consts = getService<Consts>(m_serviceProvider);
    // A missing service also gives null here, so the single test below covers it and a failed
    // creation alike.
    NodeInterface* scene =
        nodes != nullptr && consts != nullptr ? nodes->createNode(consts->c_Scene) : nullptr;
    if (scene == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SceneCategoryGenerator can't create %s %s", category.c_str(), prototype.c_str());
        return nullptr;
    }
    scene->setName(prototype);
    return scene;
}
} // namespace Ostrel
