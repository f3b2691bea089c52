#pragma once

#include "Services/PrototypeServiceInterface.h"

namespace Ostrel
{
// The generator of the whole category "Scene" (registered with the empty prototype name): every scene
// name without a prototype of its own becomes a node of the "Scene" node prototype named after it. It
// keeps no count of its own: the "Scene" node prototype counts the scenes.
class SceneCategoryGenerator final : public PrototypeGeneratorInterface
{
public:
    explicit SceneCategoryGenerator(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

    // A scene from the node service named `prototype`, or null (logged).
    Factorable* generate(const const_string& category, const const_string& prototype) override;
    uint32_t count() const override { return 0; }
    void destroy() override { delete this; }

private:
    ~SceneCategoryGenerator() = default;

    ServiceProviderInterface* m_serviceProvider;
};
} // namespace Ostrel
