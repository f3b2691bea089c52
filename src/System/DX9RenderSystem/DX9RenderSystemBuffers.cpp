// The Direct3D 9 render back-end: vertex and index buffers, and drawing from them (vertex declaration,
// fragment shaders, indexed primitives).

#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Kernel/Log/Logger.h"
#include "System/DX9RenderSystem/DX9RenderSystemInternal.h"

#include <algorithm>

namespace Ostrel
{
// --- buffers ---------------------------------------------------------------------------------------------

// The words of a buffer kind in its operations' names ("VertexBuffer" for createVertexBuffer...) and in
// its log texts. `lockFailed` and `unlockFailed` take the handle and the HRESULT (as ints), `setFailed` the
// HRESULT as a pointer.
struct DX9RenderSystem::BufferKind
{
    const char* name;
    // Only the release error text prints this; the other messages are built from `name` or from
    // the whole format strings below.
    const char* shortName;
    const char* lockFailed;
    const char* unlockFailed;
    const char* setFailed;
};

// The initialisers are matched to the fields by position, so a new or moved field in the struct
// must be mirrored in both tables.
const DX9RenderSystem::BufferKind DX9RenderSystem::s_vertexBufferKind{
    "VertexBuffer", "vb", "DX9RenderSystem::lockVertexBuffer vertex buffer %d invalid %d",
    "DX9RenderSystem::unlockVertexBuffer vertex buffer %d invalid %d",
    "Error: DX9RenderSystem::setVertexBuffer failed to SetStreamSource (hr:%p)"};
const DX9RenderSystem::BufferKind DX9RenderSystem::s_indexBufferKind{
    "IndexBuffer", "ib", "DX9RenderSystem::lockIndexBuffer %d error %d",
    "DX9RenderSystem::unlockIndexBuffer %d error %d",
    "Error: DX9RenderSystem failed to setIndexBuffer (hr:%p)"};

namespace
{
// The device calls that differ between the kinds.
HRESULT createDeviceBuffer(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD format, D3DPOOL pool,
                           IDirect3DVertexBuffer9** out)
{
    // For a vertex buffer `format` is the FVF code. createVertexBuffer passes 0, so the buffer
    // itself carries no layout and the one given to setVertexDeclaration applies when drawing.
    return device->CreateVertexBuffer(length, usage, format, pool, out, nullptr);
}

// The type of `out` picks the overload, which lets the templates below serve both kinds of buffer
// with the same call.
HRESULT createDeviceBuffer(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD format, D3DPOOL pool,
                           IDirect3DIndexBuffer9** out)
{
    return device->CreateIndexBuffer(length, usage, static_cast<D3DFORMAT>(format), pool, out, nullptr);
}

// Binds to stream 0 from byte 0. The stride kept in the record tells the device how far apart the
// vertices lie.
HRESULT bindDeviceBuffer(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer, uint32_t stride)
{
    return device->SetStreamSource(0, buffer, 0, stride);
}

// The stride is ignored because an index buffer's element size follows from its format;
// createIndexBuffer stores 0 for it.
HRESULT bindDeviceBuffer(IDirect3DDevice9* device, IDirect3DIndexBuffer9* buffer, uint32_t)
{
    return device->SetIndices(buffer);
}

// Binary search, so the records must stay in ascending handle order. createBuffer_ keeps that by
// appending counted-up handles, and erasing does not disturb it. The result is the first record
// not below `handle`: with handles 1, 3 and 4, a search for 2 lands on 3, so the caller has to
// compare the handle itself.
template <class TRecord> auto findRecord(std::vector<TRecord>& records, uint32_t handle)
{
    return std::lower_bound(records.begin(), records.end(), handle,
                            [](const TRecord& r, uint32_t h) { return r.handle < h; });
}

// Gives nullptr for an unknown handle. The pointer leads into the vector, so it must not be kept
// across a create or release, which may move the records.
template <class TRecord> TRecord* findBuffer(std::vector<TRecord>& records, uint32_t handle)
{
    auto it = findRecord(records, handle);
    return it != records.end() && it->handle == handle ? &*it : nullptr;
}
} // namespace

// Returns the new handle, or 0 on any failure, in which case the table is left as it was. The
// creation arguments are stored beside the device object so that recreateBuffers_ can repeat the
// call after a device loss.
template <class TBuffer>
uint32_t DX9RenderSystem::createBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint64_t length,
                                        uint32_t stride, DWORD format, bool dynamic)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::create%s device not created", kind.name);
        return 0;
    }
    // The callers multiply in 64 bits so that an oversized request is caught here. For example,
    // 65536 vertices of 65536 bytes make 4294967296, which would become 0 if cut to 32 bits.
    if (length > 0xFFFFFFFFu)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::create%s created failed %d", kind.name, static_cast<int>(D3DERR_INVALIDCALL));
        return 0;
    }
    // Write-only buffers are meant to be filled and not read back through a lock. The dynamic flag
    // is what permits discard and no-overwrite locks.
    DWORD usage = dynamic ? (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY) : D3DUSAGE_WRITEONLY;
    TBuffer* buffer = nullptr;
    // Objects in the default pool do not survive a device reset, hence the release and recreate
    // pair further down.
    HRESULT hr =
        createDeviceBuffer(m_pD3DDevice, static_cast<UINT>(length), usage, format, D3DPOOL_DEFAULT, &buffer);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::create%s created failed %d", kind.name, static_cast<int>(hr));
        return 0;
    }
    // The counter moves only once the device object exists, and it is incremented before use, so a
    // failed creation consumes no handle.
    uint32_t handle = ++table.handleCounter;
    table.records.push_back(BufferRecord<TBuffer>{handle, static_cast<uint32_t>(length), stride, usage,
                                                  format, D3DPOOL_DEFAULT, buffer});
    return handle;
}

template <class TBuffer>
void DX9RenderSystem::releaseBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle)
{
    // Uses findRecord instead of findBuffer because the erase at the end needs an iterator.
    auto it = findRecord(table.records, handle);
    if (it == table.records.end() || it->handle != handle)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::release%s not found %s handle %d", kind.name, kind.shortName,
         static_cast<int>(handle));
        return;
    }
    // The pointer is null between releaseDeviceBuffers_ and a successful recreation. The record
    // can still be dropped then, and it will not be recreated.
    if (it->buffer != nullptr)
    {
        it->buffer->Release();
    }
    // Later records move down one place and keep their order, so the binary search still holds.
    table.records.erase(it);
}

// Maps `size` bytes from byte `offset` and returns their address, or nullptr on any failure. After
// a successful lock the caller must call the matching unlock before drawing from the buffer.
template <class TBuffer>
void* DX9RenderSystem::lockBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle,
                                   uint32_t offset, uint32_t size, uint32_t flags)
{
    BufferRecord<TBuffer>* record = findBuffer(table.records, handle);
    if (record == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::lock%s not found %d", kind.name, static_cast<int>(handle));
        return nullptr;
    }
    // The window is checked in 64 bits, so that offset + size cannot wrap around; a window past the
    // buffer's end is refused.
    uint64_t end = static_cast<uint64_t>(offset) + size;
    // A window ending exactly at the buffer's end is accepted. With a length of 100, offset 90 and
    // size 10 pass, while size 20 gives 110 and is refused.
    if (end > record->length)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::lock%s %d lock %d size %d", kind.name, static_cast<int>(handle),
         static_cast<int>(end), static_cast<int>(record->length));
        return nullptr;
    }
    // The handle is valid but its device object is released for the moment. This fails without a
    // log entry, so callers must cope with nullptr while the device is lost.
    if (record->buffer == nullptr)
    {
        return nullptr;
    }
    void* data = nullptr;
    // The flags go to Direct3D unchanged. Offset 0 with size 0 passes the window check and, by
    // Direct3D's convention, locks the whole buffer.
    HRESULT hr = record->buffer->Lock(offset, size, &data, flags);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)(kind.lockFailed, static_cast<int>(handle), static_cast<int>(hr));
        return nullptr;
    }
    return data;
}

template <class TBuffer>
bool DX9RenderSystem::unlockBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle)
{
    BufferRecord<TBuffer>* record = findBuffer(table.records, handle);
    if (record == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::unlock%s not found %d", kind.name, static_cast<int>(handle));
        return false;
    }
    // As in lockBuffer_, a released device object is a quiet failure, which can happen if the
    // device was lost after the lock.
    if (record->buffer == nullptr)
    {
        return false;
    }
    HRESULT hr = record->buffer->Unlock();
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)(kind.unlockFailed, static_cast<int>(handle), static_cast<int>(hr));
        return false;
    }
    return true;
}

// Makes the buffer the source for later drawIndexedPrimitive calls. An error leaves
// `table.current` at the earlier handle.
template <class TBuffer>
void DX9RenderSystem::setBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::set%s device not created", kind.name);
        return;
    }
    // Handle 0 is no request to unbind: the buffer bound before stays bound.
    if (handle == 0)
    {
        return;
    }
    BufferRecord<TBuffer>* record = findBuffer(table.records, handle);
    if (record == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::set%s not found %d", kind.name, static_cast<int>(handle));
        return;
    }
    HRESULT hr = bindDeviceBuffer(m_pD3DDevice, record->buffer, record->stride);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)(kind.setFailed, hrPointer(hr));
        return;
    }
    // Recorded only after the device accepted the binding, so a failed call does not change it.
    table.current = handle;
}

// Creates the device objects of every buffer again, with the arguments they were first created with.
template <class TBuffer> bool DX9RenderSystem::recreateBuffers_(BufferTable<TBuffer>& table)
{
    // Expects the old objects to be released already, since each pointer is overwritten. Handles
    // stay valid, but the contents are not restored and must be written again. The loop stops at
    // the first failure: earlier records then have buffers and later ones remain null.
    for (BufferRecord<TBuffer>& record : table.records)
    {
        if (FAILED(createDeviceBuffer(m_pD3DDevice, record.length, record.usage, record.format, record.pool,
                                      &record.buffer)))
        {
            return false;
        }
    }
    return true;
}

// Releases the device objects of every buffer; the records stay for recreateBuffers_.
template <class TBuffer> void DX9RenderSystem::releaseDeviceBuffers_(BufferTable<TBuffer>& table)
{
    for (BufferRecord<TBuffer>& record : table.records)
    {
        if (record.buffer != nullptr)
        {
            record.buffer->Release();
            // Clearing the pointer prevents a second Release on a repeated call and marks the
            // record for the null checks in lock, unlock and release.
            record.buffer = nullptr;
        }
    }
}

// The device-loss steps (in DX9RenderSystem.cpp) use these two for both kinds of buffer.
template bool DX9RenderSystem::recreateBuffers_(VertexBufferTable& table);
// The template bodies live in this source file, so without explicit instantiation another source
// file calling them would fail to link.
template bool DX9RenderSystem::recreateBuffers_(IndexBufferTable& table);
template void DX9RenderSystem::releaseDeviceBuffers_(VertexBufferTable& table);
template void DX9RenderSystem::releaseDeviceBuffers_(IndexBufferTable& table);

// The length in bytes is count times size, so 1000 vertices of 32 bytes ask for 32000. One factor
// is widened first so that the product is not cut before createBuffer_ checks it.
uint32_t DX9RenderSystem::createVertexBuffer(uint32_t vertexCount, uint32_t vertexSize, bool dynamic)
{
    return createBuffer_(m_vertexBuffers, s_vertexBufferKind, static_cast<uint64_t>(vertexCount) * vertexSize,
                         vertexSize, 0, dynamic);
}

void DX9RenderSystem::releaseVertexBuffer(uint32_t handle)
{
    releaseBuffer_(m_vertexBuffers, s_vertexBufferKind, handle);
}

void* DX9RenderSystem::lockVertexBuffer(uint32_t handle, uint32_t offset, uint32_t size, uint32_t flags)
{
    return lockBuffer_(m_vertexBuffers, s_vertexBufferKind, handle, offset, size, flags);
}

bool DX9RenderSystem::unlockVertexBuffer(uint32_t handle)
{
    return unlockBuffer_(m_vertexBuffers, s_vertexBufferKind, handle);
}

void DX9RenderSystem::setVertexBuffer(uint32_t handle)
{
    setBuffer_(m_vertexBuffers, s_vertexBufferKind, handle);
}

// 300 indices ask for 600 bytes. The index format is fixed, so an index cannot exceed 65535;
// larger meshes need the base vertex of drawIndexedPrimitive.
uint32_t DX9RenderSystem::createIndexBuffer(uint32_t indexCount, bool dynamic)
{
    // 16-bit indices: two bytes each.
    return createBuffer_(m_indexBuffers, s_indexBufferKind, static_cast<uint64_t>(indexCount) * 2, 0,
                         D3DFMT_INDEX16, dynamic);
}

void DX9RenderSystem::releaseIndexBuffer(uint32_t handle)
{
    releaseBuffer_(m_indexBuffers, s_indexBufferKind, handle);
}

// Offset and size are in bytes, not indices: the tenth index onwards starts at offset 18.
void* DX9RenderSystem::lockIndexBuffer(uint32_t handle, uint32_t offset, uint32_t size, uint32_t flags)
{
    return lockBuffer_(m_indexBuffers, s_indexBufferKind, handle, offset, size, flags);
}

bool DX9RenderSystem::unlockIndexBuffer(uint32_t handle)
{
    return unlockBuffer_(m_indexBuffers, s_indexBufferKind, handle);
}

void DX9RenderSystem::setIndexBuffer(uint32_t handle)
{
    setBuffer_(m_indexBuffers, s_indexBufferKind, handle);
}

// --- drawing ---------------------------------------------------------------------------------------------

void DX9RenderSystem::setVertexDeclaration(uint32_t, uint32_t declaration)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setVertexDeclaration device not created");
        return;
    }
    // The declaration is an FVF bit code, not a handle, and the first argument is unused. It must
    // describe the layout of the bound vertex buffer, whose stride was fixed at creation.
    HRESULT hr = m_pD3DDevice->SetFVF(declaration);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to setVertexDeclaration (hr:%p)", hrPointer(hr));
    }
}

namespace
{
// Owns one reference to a device shader, or holds null when the shader could not be created.
class DX9FragmentShader final : public RenderFragmentShaderInterface
{
public:
    // Takes over the reference returned by CreatePixelShader without adding another, so the
    // destructor's single Release balances it.
    explicit DX9FragmentShader(IDirect3DPixelShader9* shader) : m_shader(shader) {}
    ~DX9FragmentShader() override
    {
        if (m_shader != nullptr)
        {
            m_shader->Release();
        }
    }
    // Lends the pointer without adding a reference; it is valid only as long as this object holds
    // it.
    IDirect3DPixelShader9* shader() const { return m_shader; }

private:
    IDirect3DPixelShader9* m_shader;
};
} // namespace

// Returns nullptr only when there is no device. The size is not needed because Direct3D 9 shader
// code carries its own end token, so `code` must be complete.
RenderFragmentShaderInterface* DX9RenderSystem::createFragmentShader(const void* code, size_t)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::createFragmentShader device not created");
        return nullptr;
    }
    IDirect3DPixelShader9* shader = nullptr;
    HRESULT hr = m_pD3DDevice->CreatePixelShader(static_cast<const DWORD*>(code), &shader);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to createFragmentShader (hr:%p)", hrPointer(hr));
        // A rejected shader still yields an object, with null inside. Callers therefore can't
        // detect the failure from the returned pointer; the log tells of it.
        shader = nullptr;
    }
    return new DX9FragmentShader(shader);
}

void DX9RenderSystem::setFragmentShader(RenderFragmentShaderInterface* shader)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setFragmentShader device not created");
        return;
    }
    auto* wrapped = static_cast<DX9FragmentShader*>(shader);
    // Null unbinds the pixel shader and returns to the fixed-function stages. This happens both
    // for a null argument and for a wrapper whose shader failed to be created.
    HRESULT hr = m_pD3DDevice->SetPixelShader(wrapped != nullptr ? wrapped->shader() : nullptr);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to setFragmentShader (hr:%p)", hrPointer(hr));
    }
}

// Turns an index count into the primitive count Direct3D expects and draws from the vertex buffer,
// index buffer, layout and shader set beforehand.
void DX9RenderSystem::drawIndexedPrimitive(EPrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                           uint32_t vertexCount, uint32_t startIndex, uint32_t indexCount)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::drawIndexedPrimitive device not created");
        return;
    }
    D3DPRIMITIVETYPE d3dType = D3DPT_POINTLIST;
    uint32_t count = 0;
    switch (type)
    {
    case PT_POINTLIST:
        d3dType = D3DPT_POINTLIST;
        count = indexCount;
        break;
    case PT_LINELIST:
        d3dType = D3DPT_LINELIST;
        // Two indices make a line and a leftover is dropped: 7 indices draw 3 lines.
        count = indexCount / 2;
        break;
    case PT_LINESTRIP:
        d3dType = D3DPT_LINESTRIP;
        // After the first index each further one adds a line, so 5 indices draw 4.
        count = indexCount - 1;
        break;
    case PT_TRIANGLELIST:
        d3dType = D3DPT_TRIANGLELIST;
        // Whole triangles only: 10 indices draw 3 and the last index is ignored.
        count = indexCount / 3;
        break;
    case PT_TRIANGLESTRIP:
        d3dType = D3DPT_TRIANGLESTRIP;
        // The first two indices only open the strip and each later one adds a triangle, so 6
        // indices draw 4.
        count = indexCount - 2;
        break;
    case PT_TRIANGLEFAN:
        d3dType = D3DPT_TRIANGLEFAN;
        // Same count as a strip, though here all triangles share the first index.
        count = indexCount - 2;
        break;
    default:
        break;
    }
    // `baseVertexIndex` is added to each index read. `minIndex` and `vertexCount` bound the
    // vertices used, counted relative to that base, and `startIndex` is where reading begins in
    // the index buffer.
    HRESULT hr = m_pD3DDevice->DrawIndexedPrimitive(d3dType, baseVertexIndex, minIndex, vertexCount,
                                                    startIndex, count);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to DrawIndexedPrimitive (hr:%p)", hrPointer(hr));
    }
}
} // namespace Ostrel
