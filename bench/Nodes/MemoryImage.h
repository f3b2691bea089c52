#pragma once

// An image resource over a texture made in memory: its compile prepares the frame from that texture, so a
// benchmark shows sprites without reading a file.

#include "Kernel/Text/StringizeService.h"
#include "Resources/ResourceImage.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/RenderBench.h"

#include <cstdint>
#include <memory>
#include <vector>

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

// A square texture of `side` texels, every one the 32-bit colour `texel`; null when it cannot be made or
// written.
inline RenderTexturePtr solidTexture(RenderTextureServiceInterface* textures, int side, uint32_t texel)
{
    const auto size = static_cast<uint32_t>(side);
    RenderTexturePtr texture = textures->createTexture(size, size, 4, PF_DEFAULT, size, size);
    if (texture == nullptr)
    {
        return nullptr;
    }
    std::vector<uint32_t> texels(size_t(side) * size_t(side), texel);
    int pitch = 0;
    auto* bits = static_cast<uint8_t*>(texture->lock(&pitch, Rect(0, 0, side, side), false));
    if (bits == nullptr)
    {
        return nullptr;
    }
    BenchRender::copyTexels(bits, pitch, texels, side);
    texture->unlock();
    return texture;
}

// The image resource `name` over `texture`.
inline std::unique_ptr<MemoryImage> memoryImage(ServiceProviderInterface* provider,
                                                const RenderTexturePtr& texture, const char* name)
{
    auto image = std::make_unique<MemoryImage>(texture);
    image->setServiceProvider(provider);
    image->setName(Helper::stringizeString(provider, name));
    return image;
}
} // namespace Ostrel::Bench
