#pragma once

// An image resource over a texture made in memory: its compile prepares the frame from that texture, so a
// benchmark shows sprites without reading a file.

#include "Resources/ResourceImage.h"

namespace Ostrel::Bench
{
class MemoryImage final : public ResourceImage
{
public:
    explicit MemoryImage(const RenderTexturePtr& texture) : m_source(texture)
    {
        m_uvImage = gx::vec4f(0.f, 0.f, 1.f, 1.f);
    }

    void accept(ResourceVisitor*) override {}

protected:
    bool _compile() override { return prepareImageFrame_(m_source); }

private:
    RenderTexturePtr m_source;
};
} // namespace Ostrel::Bench
