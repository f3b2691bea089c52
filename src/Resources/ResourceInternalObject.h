#pragma once

#include "Kernel/Core/ConstString.h"
#include "Resources/ResourceReference.h"

namespace Ostrel
{
// An object the game's scripts provide, named by group and name.
class ResourceInternalObject final : public ResourceReference
{
public:
    ResourceInternalObject() = default;

    const const_string& getInternalName() const { return m_internalName; }
    const const_string& getInternalGroup() const { return m_internalGroup; }

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    // Succeeds exactly when both names are set; writes nothing.
    bool _compile() override;
    void _release() override;

private:
    const_string m_internalName;
    const_string m_internalGroup;
};
} // namespace Ostrel
