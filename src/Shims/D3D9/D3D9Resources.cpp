// Page buffers, surfaces, vertex and index buffers (textures are in D3D9Textures.cpp). Plain surfaces
// (system memory) and buffers keep their contents in memory.

#include "Shims/D3D9/D3D9Internal.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace D3D9Detail
{
namespace
{
// Counts a plain surface among its device's resources and forgets the device with it.
class SurfaceTracking final : public ResourceBase
{
public:
    // The base constructor registers this object with the device, so a plain surface is found
    // among the device's resources without Surface deriving from ResourceBase.
    SurfaceTracking(Device* device, D3DPOOL pool, Surface* surface)
        : ResourceBase(device, pool), m_surface(surface)
    {
    }
    // Both pointers have to go: the base's, so that the destructor skips untrack() on a device
    // that is gone, and the surface's own, which GetDevice() reads.
    void orphan_() override
    {
        ResourceBase::orphan_();
        m_surface->orphan();
    }

private:
    // Not owned. The surface owns this tracker through m_tracking, so the pointer holds for the
    // tracker's whole life.
    Surface* m_surface;
};

std::atomic<size_t> s_pageBufferBytes{0};
} // namespace

// Edges are half-open, so right may equal the width, but an empty rectangle is refused. On a 64x64
// surface {0, 0, 64, 64} passes and {8, 8, 8, 16} fails. The signed tests come first: right is
// above left, which is at least 0, so the casts to UINT can't turn a negative edge into a huge
// one.
bool validRect(const RECT* rect, UINT width, UINT height)
{
    return rect == nullptr ||
           (rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
            static_cast<UINT>(rect->right) <= width && static_cast<UINT>(rect->bottom) <= height);
}

// --- page buffers ------------------------------------------------------------------------------------------

bool PageBuffer::allocate(size_t size)
{
    release();
    if (size == 0)
    {
        // An empty buffer counts as success, with data() null and nothing to unmap later.
        return true;
    }
    constexpr size_t Huge = size_t{2} << 20;
    // A large buffer is mapped with room to start on a huge-page boundary; the rest of the mapping goes.
    const size_t mapped = size >= Huge ? size + Huge : size;
    void* pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
    {
        return false;
    }
    auto* start = static_cast<uint8_t*>(pages);
    if (mapped != size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Bytes up to the next 2 MiB boundary, 0 when already on one. A mapping that starts at 3
        // MiB gives (2 - 1) % 2 = 1 MiB; the outer remainder turns the 2 MiB of an aligned start
        // into 0.
        const size_t head = (Huge - reinterpret_cast<uintptr_t>(start) % Huge) % Huge;
        // munmap and madvise need page-aligned addresses, so the end of the kept part is rounded
        // up to a whole page.
        const size_t kept = (size + page - 1) / page * page;
        if (head != 0)
        {
            munmap(start, head);
        }
        // For a buffer of 5 MiB, 7 MiB are mapped; with a head of 1 MiB and 5 MiB kept, the last 1
        // MiB is given back here.
        if (mapped - head > kept)
        {
            munmap(start + head + kept, mapped - head - kept);
        }
        start += head;
        // Only advice: without huge pages the buffer works the same, at a page fault for each page.
        madvise(start, kept, MADV_HUGEPAGE);
    }
    m_data = start;
    m_size = size;
    // Counts the bytes asked for, without page rounding. release() subtracts the same m_size, so
    // the total returns to where it was.
    s_pageBufferBytes += size;
    return true;
}

void PageBuffer::release()
{
    if (m_data != nullptr)
    {
        // The system unmaps whole pages, so m_size also covers the rounded-up end of the last
        // page.
        munmap(m_data, m_size);
        s_pageBufferBytes -= m_size;
    }
    // Clearing both makes a second release harmless; allocate() and the destructor call it
    // whatever the state.
    m_data = nullptr;
    m_size = 0;
}

size_t pageBufferBytes()
{
    return s_pageBufferBytes;
}

ResourceBase::ResourceBase(Device* device, D3DPOOL pool) : m_device(device), m_pool(pool)
{
    if (m_device != nullptr)
    {
        m_device->track(this);
    }
}

ResourceBase::~ResourceBase()
{
    // orphan_() clears m_device, so a resource that outlives its device doesn't call into it here.
    if (m_device != nullptr)
    {
        m_device->untrack(this);
    }
}

// --- surfaces ----------------------------------------------------------------------------------------------

Surface::Surface(Texture* texture, UINT level)
    : m_kind(Kind::TextureLevel), m_texture(texture), m_level(level)
{
}

Surface::Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
    : m_kind(kind), m_device(device), m_width(width), m_height(height), m_format(format), m_pool(pool)
{
    // Only a plain surface gets memory and a tracker, and its format must be one formatInfo()
    // knows, since the result is used unchecked. A back buffer has no tracker, so it learns that
    // its device is gone through orphan().
    if (kind == Kind::Plain)
    {
        const FormatInfo* info = formatInfo(format);
        m_pitch = formatPitch(*info, width);
        m_memory.assign(static_cast<size_t>(m_pitch) * formatRows(*info, height), 0);
        m_tracking = std::make_unique<SurfaceTracking>(device, pool, this);
    }
}

HRESULT Surface::QueryInterface(REFIID, void** object)
{
    if (object != nullptr)
    {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

ULONG Surface::AddRef()
{
    // A level has no life of its own: a reference to it is a reference to its texture, and m_ref
    // stays unused.
    return m_kind == Kind::TextureLevel ? m_texture->AddRef() : m_ref.addRef();
}

ULONG Surface::Release()
{
    if (m_kind == Kind::TextureLevel)
    {
        return m_texture->Release();
    }
    // Kept in a local because the object may be deleted before the return. A back buffer whose
    // device is alive can reach 0 and be referenced again later.
    ULONG count = m_ref.release();
    // The back buffer belongs to its device; an orphaned one goes with its last reference.
    if (count == 0 && (m_kind == Kind::Plain || m_device == nullptr))
    {
        // Deleting the surface destroys m_tracking as well, which takes it off the device's list
        // if the device is still there.
        delete this;
    }
    return count;
}

Device* Surface::device() const
{
    return m_kind == Kind::TextureLevel ? m_texture->device() : m_device;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device)
{
    Device* owner = this->device();
    if (device == nullptr || owner == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    // The caller receives a reference of its own and has to release it.
    owner->AddRef();
    *device = owner;
    return D3D_OK;
}

UINT Surface::width() const
{
    return m_kind == Kind::TextureLevel ? m_texture->levelWidth(m_level) : m_width;
}

UINT Surface::height() const
{
    return m_kind == Kind::TextureLevel ? m_texture->levelHeight(m_level) : m_height;
}

D3DFORMAT Surface::format() const
{
    return m_kind == Kind::TextureLevel ? m_texture->format().format : m_format;
}

bool Surface::isRenderTarget() const
{
    if (m_kind == Kind::BackBuffer)
    {
        return true;
    }
    // Of a render target texture only level 0 qualifies; its smaller levels do not.
    return m_kind == Kind::TextureLevel && m_level == 0 && (m_texture->usage() & D3DUSAGE_RENDERTARGET) != 0;
}

GLuint Surface::framebuffer() const
{
    // A back buffer gives 0 even while it is held in a framebuffer object; which framebuffer
    // stands for it is known to Device::backFramebuffer_().
    return m_kind == Kind::TextureLevel ? m_texture->framebuffer() : 0;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (desc == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    if (m_kind == Kind::TextureLevel)
    {
        return m_texture->GetLevelDesc(m_level, desc);
    }
    *desc = D3DSURFACE_DESC{m_format,
                            D3DRTYPE_SURFACE,
                            m_kind == Kind::BackBuffer ? static_cast<DWORD>(D3DUSAGE_RENDERTARGET) : 0u,
                            m_pool,
                            D3DMULTISAMPLE_NONE,
                            0,
                            m_width,
                            m_height};
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (m_kind == Kind::TextureLevel)
    {
        return m_texture->LockRect(m_level, locked, rect, flags);
    }
    // The back buffer is not lockable (the device was not made with a lockable back buffer).
    if (m_kind != Kind::Plain || locked == nullptr || m_locked || !validRect(rect, m_width, m_height))
    {
        return D3DERR_INVALIDCALL;
    }
    const FormatInfo* info = formatInfo(m_format);
    size_t offset = 0;
    if (rect != nullptr)
    {
        // Compressed formats are addressed by 4x4 blocks, and the division rounds down to the
        // block that holds the corner. With 8-byte blocks, left 8 and top 4 give one pitch plus 2
        // * 8 bytes. With 4 bytes per pixel, left 10 and top 3 give three pitches plus 40 bytes.
        offset = info->bytesPerPixel == 0 ? static_cast<size_t>(rect->top / 4) * m_pitch +
                                                static_cast<size_t>(rect->left / 4) * info->blockBytes
                                          : static_cast<size_t>(rect->top) * m_pitch +
                                                static_cast<size_t>(rect->left) * info->bytesPerPixel;
    }
    m_locked = true;
    locked->Pitch = static_cast<INT>(m_pitch);
    // The caller writes straight into the surface's memory, so UnlockRect() has nothing to copy
    // and just ends the lock.
    locked->pBits = m_memory.data() + offset;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (m_kind == Kind::TextureLevel)
    {
        return m_texture->UnlockRect(m_level);
    }
    if (!m_locked)
    {
        return D3DERR_INVALIDCALL;
    }
    m_locked = false;
    return D3D_OK;
}

// --- buffers -----------------------------------------------------------------------------------------------

template <class Interface, class Desc>
Buffer<Interface, Desc>::Buffer(Device* device, UINT length, DWORD usage, DWORD fvfOrFormat, D3DPOOL pool,
                                bool index)
    : ResourceBase(device, pool), m_length(length), m_usage(usage), m_formatOrFvf(fvfOrFormat),
      m_index(index), m_data(static_cast<uint8_t*>(std::calloc(length, 1)))
{
}

template <class Interface, class Desc> bool Buffer<Interface, Desc>::create()
{
    // The constructor can't report a failed calloc, so it is caught here. create() has to succeed
    // before the buffer is used.
    if (m_data == nullptr)
    {
        return false;
    }
    gl().GenBuffers(1, &m_buffer);
    return glGetError() == GL_NO_ERROR;
}

// Needs the device's context current, and leaves the buffer bound to its target.
template <class Interface, class Desc> void Buffer<Interface, Desc>::uploadAll_()
{
    GLFunctions& f = gl();
    GLenum target = m_index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    f.BindBuffer(target, m_buffer);
    f.BufferData(target, m_length, m_data.get(),
                 (m_usage & D3DUSAGE_DYNAMIC) != 0 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    m_uploaded = true;
}

template <class Interface, class Desc> GLuint Buffer<Interface, Desc>::drawName()
{
    // m_buffer is 0 once the device is gone; the caller then gets 0 and OpenGL is not touched.
    if (!m_uploaded && m_buffer != 0)
    {
        uploadAll_();
    }
    return m_buffer;
}

template <class Interface, class Desc> Buffer<Interface, Desc>::~Buffer()
{
    // The name can be deleted only in the context that made it. Without a device or window there
    // is no such context to use, and the call is skipped.
    if (m_device != nullptr && m_device->makeCurrent() && m_buffer != 0)
    {
        gl().DeleteBuffers(1, &m_buffer);
    }
}

template <class Interface, class Desc> void Buffer<Interface, Desc>::orphan_()
{
    ResourceBase::orphan_();
    // The name died with the context. The copy in m_data stays, so Lock() and Unlock() still work
    // on memory alone.
    m_buffer = 0;
}

template <class Interface, class Desc> HRESULT Buffer<Interface, Desc>::QueryInterface(REFIID, void** object)
{
    if (object != nullptr)
    {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

template <class Interface, class Desc> ULONG Buffer<Interface, Desc>::Release()
{
    ULONG count = m_ref.release();
    if (count == 0)
    {
        delete this;
    }
    return count;
}

template <class Interface, class Desc> HRESULT Buffer<Interface, Desc>::GetDevice(IDirect3DDevice9** device)
{
    if (device == nullptr || m_device == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

template <class Interface, class Desc>
HRESULT Buffer<Interface, Desc>::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (data == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *data = nullptr;
    // Offset and size 0 lock the whole buffer; a window past the end is refused.
    if (size == 0)
    {
        // An offset equal to the length is allowed and locks 0 bytes, for which Unlock() uploads
        // nothing. With a length of 100, offset 40 and size 0 lock the last 60 bytes.
        if (offset > m_length)
        {
            return D3DERR_INVALIDCALL;
        }
        size = m_length - offset;
    }
    // The sum is made in 64 bits: in 32 bits, offset 4294967290 plus size 10 would wrap to 4 and
    // pass.
    if (m_locked || static_cast<uint64_t>(offset) + size > m_length)
    {
        return D3DERR_INVALIDCALL;
    }
    m_locked = true;
    // Discard counts for dynamic buffers alone; on others the flag is ignored. The memory is not
    // cleared, so the caller still sees the earlier bytes.
    m_discard = (flags & D3DLOCK_DISCARD) != 0 && (m_usage & D3DUSAGE_DYNAMIC) != 0;
    m_lockOffset = offset;
    m_lockSize = size;
    *data = m_data.get() + offset;
    return D3D_OK;
}

template <class Interface, class Desc> HRESULT Buffer<Interface, Desc>::Unlock()
{
    if (!m_locked)
    {
        return D3DERR_INVALIDCALL;
    }
    m_locked = false;
    if (m_device != nullptr && m_device->makeCurrent() && m_lockSize != 0)
    {
        GLFunctions& f = gl();
        GLenum target = m_index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
        f.BindBuffer(target, m_buffer);
        if (m_discard)
        {
            // A discarding lock gives the buffer new storage, so the driver need not wait for draws.
            f.BufferData(target, m_length, nullptr, GL_STREAM_DRAW);
            // The new storage has undefined contents, so the whole copy goes in, not just the
            // locked window.
            f.BufferSubData(target, 0, m_length, m_data.get());
            m_uploaded = true;
        }
        else if (!m_uploaded)
        {
            // The first upload also carries the bytes outside the window, which OpenGL has never
            // received.
            uploadAll_();
        }
        else
        {
            f.BufferSubData(target, m_lockOffset, m_lockSize, m_data.get() + m_lockOffset);
        }
    }
    return D3D_OK;
}

template <class Interface, class Desc> HRESULT Buffer<Interface, Desc>::GetDesc(Desc* desc)
{
    if (desc == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    // The two descriptions have different fields, so the choice is made at compile time.
    // m_formatOrFvf holds the vertex format code for one and the index format for the other.
    if constexpr (std::is_same_v<Desc, D3DVERTEXBUFFER_DESC>)
    {
        *desc = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, m_usage, m_pool,
                                     m_length,       m_formatOrFvf};
    }
    else
    {
        *desc = D3DINDEXBUFFER_DESC{static_cast<D3DFORMAT>(m_formatOrFvf), D3DRTYPE_INDEXBUFFER, m_usage,
                                    m_pool, m_length};
    }
    return D3D_OK;
}

// The template's members are defined in this source file, so both kinds are instantiated here for
// other files to link against.
template class Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;
} // namespace D3D9Detail
