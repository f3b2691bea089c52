#pragma once

#include "Kernel/Core/ConstString.h"
#include "Services/RenderTextureInterface.h"
#include "Kernel/Core/ServiceInterface.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
using Tolvex::const_string;

// Receives every cached texture of visitTexture.
class VisitorRenderTextureInterface
{
public:
    virtual void visit(const RenderTexturePtr& texture) = 0;

protected:
    ~VisitorRenderTextureInterface() = default;
};

// Texture memory in bytes and the number of live textures.
struct RenderTextureDebugInfo
{
    size_t textureMemory = 0;
    uint32_t textureCount = 0;
};

// The texture service, registered as "RenderTextureManager": makes textures through the render system,
// loads image files through the file and codec services, caches textures by file name (without holding
// them) and writes textures back to files.
class RenderTextureServiceInterface : public ServiceInterface
{
public:
    virtual bool initialize() = 0;
    // Empties the cache; the textures themselves stay with their owners.
    virtual void finalize() = 0;

    // The texture of an image file; width and height are lower bounds for its size (0 for none).
    virtual RenderTexturePtr loadTexture(const const_string& category, const const_string& fileName,
                                         const const_string& codecType, uint32_t width, uint32_t height) = 0;
    virtual RenderTexturePtr createTexture(uint32_t width, uint32_t height, uint32_t channels,
                                           PixelFormat format, uint32_t imageWidth, uint32_t imageHeight) = 0;
    virtual RenderTexturePtr createDynamicTexture(uint32_t width, uint32_t height, uint32_t channels,
                                                  PixelFormat format) = 0;
    virtual RenderTexturePtr createRenderTargetTexture(uint32_t width, uint32_t height, uint32_t channels,
                                                       PixelFormat format) = 0;

    virtual RenderTexturePtr getTexture(const const_string& fileName) const = 0;
    // True when cached; the texture is handed out only through a given out argument.
    virtual bool hasTexture(const const_string& fileName, RenderTexturePtr* texture) const = 0;

    // Repeats the picture's last column and row once beyond it, so filtering at the edge stays clean.
    virtual void imageQuality(const RenderTexturePtr& texture, void* buffer, int pitch) = 0;
    virtual void cacheFileTexture(const const_string& fileName, const RenderTexturePtr& texture) = 0;

    virtual bool saveImage(const RenderTexturePtr& texture, const const_string& fileGroup,
                           const const_string& codecType, const const_string& fileName) = 0;

    virtual void visitTexture(VisitorRenderTextureInterface* visitor) const = 0;
    virtual const RenderTextureDebugInfo& getDebugInfo() const = 0;

protected:
    ~RenderTextureServiceInterface() = default;
};

OSTREL_SERVICE_KEY(RenderTextureServiceInterface, "RenderTextureManager");

bool createRenderTextureManager(RenderTextureServiceInterface** out);
void destroyRenderTextureManager(RenderTextureServiceInterface* service);
} // namespace Ostrel
