#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/IntrusivePtr.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Rect.h"
#include "System/RenderSystemInterface.h"

#include <cstdint>

namespace Ostrel
{
using Tolvex::const_string;

// A counted texture over one render image: the picture's own size in the image's top-left corner, its
// rectangles, UV, the file name it is cached under and an id unique per texture service.
class RenderTextureInterface : public FactorablePtr
{
public:
    virtual const RenderImagePtr& getImage() const = 0;
    virtual uint32_t getId() const = 0;

    virtual const Rect& getRect() const = 0;
    virtual const Rect& getHWRect() const = 0;
    virtual const gx::vec4f& getUV() const = 0;

    virtual void setFileName(const const_string& fileName) = 0;
    virtual const const_string& getFileName() const = 0;

    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    virtual uint32_t getChannels() const = 0;

    // The image's lock of the rectangle: its first pixel and pitch, or null.
    virtual void* lock(int* pitch, const Rect& rect, bool readOnly) = 0;
    virtual void unlock() = 0;

    virtual uint32_t getHWWidth() const = 0;
    virtual uint32_t getHWHeight() const = 0;
    virtual uint32_t getHWChannels() const = 0;
    virtual PixelFormat getHWPixelFormat() const = 0;

    // Bytes of the image.
    virtual size_t getMemoryUse() const = 0;

protected:
    ~RenderTextureInterface() = default;
};

using RenderTexturePtr = Tolvex::intrusive_ptr<RenderTextureInterface>;

// Told by a texture when it dies.
class RenderTextureInterfaceListener
{
public:
    virtual void onRenderTextureRelease(const RenderTextureInterface* texture) = 0;

protected:
    ~RenderTextureInterfaceListener() = default;
};
} // namespace Ostrel
