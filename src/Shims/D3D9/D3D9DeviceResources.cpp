// Resources made by the device: textures, vertex and index buffers, plain surfaces in system memory.

#include "Shims/D3D9/D3D9DeviceInternal.h"

#include <algorithm>

namespace D3D9Detail
{
// Creates the device's textures, buffers and plain surfaces. The functions share one order: check
// the output pointer and refuse shared handles, set the output to null, validate the arguments,
// then build the object. Textures and buffers also need a current context and a successful
// create(), and on failure they are released and the caller's pointer stays null. A plain surface
// skips both of those steps.
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    if (texture == nullptr || sharedHandle != nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *texture = nullptr;
    const FormatInfo* info = formatInfo(format);
    UINT maxSize = static_cast<UINT>(m_info.maxTextureSize);
    // The null test on info also guards the dereference further down, where the texture is
    // constructed.
    if (width == 0 || height == 0 || width > maxSize || height > maxSize || info == nullptr ||
        !m_direct3d->supports(format, usage) || pool > D3DPOOL_SCRATCH)
    {
        return D3DERR_INVALIDCALL;
    }
    // Render targets must live in the default pool, and dynamic resources cannot be managed.
    if (((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT) ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED))
    {
        return D3DERR_INVALIDCALL;
    }
    // Counts the levels of a full mip chain by halving the larger side down to 1: 256 x 64 gives
    // 9, and 1 x 1 gives 1. Asking for 0 levels means the full chain.
    UINT chain = 1;
    for (UINT size = std::max(width, height); size > 1; size /= 2)
    {
        ++chain;
    }
    if (levels > chain)
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    auto* made = new Texture(this, width, height, levels == 0 ? chain : levels, usage, *info, pool);
    // The result is kept rather than tested at once, so that the render target is rebound and the
    // stages are marked dirty on failure too.
    bool ok = made->create();
    rebindRenderTarget();
    m_stagesDirty = true;
    if (!ok)
    {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle)
{
    if (buffer == nullptr || sharedHandle != nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    // A buffer with a format code must hold at least one whole vertex: position, diffuse and one
    // two-float set need 24 bytes, so a length of 20 is refused. A code of 0 skips this test.
    if (length == 0 || (fvf != 0 && length < layoutOf(fvf).size) || pool > D3DPOOL_SYSTEMMEM ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED))
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    auto* made = new VertexBuffer(this, length, usage, fvf, pool, false);
    if (!made->create())
    {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle)
{
    if (buffer == nullptr || sharedHandle != nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *buffer = nullptr;
    // DrawIndexedPrimitive takes any format but INDEX32 as two bytes per index, so no other
    // formats may be let in here.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) || pool > D3DPOOL_SYSTEMMEM ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED))
    {
        return D3DERR_INVALIDCALL;
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    auto* made = new IndexBuffer(this, length, usage, format, pool, true);
    if (!made->create())
    {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = made;
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    if (surface == nullptr || sharedHandle != nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    // The managed pool is refused, and the size limit is a fixed 16384 rather than the context's
    // maximum texture size.
    if (width == 0 || height == 0 || formatInfo(format) == nullptr || pool == D3DPOOL_MANAGED ||
        pool > D3DPOOL_SCRATCH || width > 16384 || height > 16384)
    {
        return D3DERR_INVALIDCALL;
    }
    *surface = new Surface(this, Surface::Kind::Plain, width, height, format, pool);
    return D3D_OK;
}
} // namespace D3D9Detail
