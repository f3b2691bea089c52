#pragma once

#include "Kernel/Values/ColourValue.h"
#include "Resources/ResourceImage.h"

namespace Ostrel
{
// A plain colour of a given size; it has no texture.
class ResourceImageSolid final : public ResourceImage
{
public:
    ResourceImageSolid() = default;

    const ColourValue& getColor() const { return m_color; }

protected:
    bool _isValid() override;

public:
    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    bool _compile() override;

private:
    ColourValue m_color;
};
} // namespace Ostrel
