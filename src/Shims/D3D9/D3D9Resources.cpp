// Textures, surfaces, vertex and index buffers. A texture lives in OpenGL only: a lock hands out a copy of
// its level in pages of their own, uploaded and given back at unlock, so a texture costs its OpenGL storage
// alone while it is not locked. Plain surfaces (system memory) and buffers keep their contents in memory.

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
    SurfaceTracking(Device* device, D3DPOOL pool, Surface* surface)
        : ResourceBase(device, pool), m_surface(surface)
    {
    }
    void orphan_() override
    {
        ResourceBase::orphan_();
        m_surface->orphan();
    }

private:
    Surface* m_surface;
};

bool validRect(const RECT* rect, UINT width, UINT height)
{
    return rect == nullptr ||
           (rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
            static_cast<UINT>(rect->right) <= width && static_cast<UINT>(rect->bottom) <= height);
}

std::atomic<size_t> s_pageBufferBytes{0};

// Luminance and alpha bytes, as OpenGL reads them, packed into four bits each (alpha high).
void packA4L4(const uint8_t* unpacked, uint8_t* packed, size_t count)
{
    auto four = [](uint8_t value) { return static_cast<uint8_t>((value + 8) / 17); };
    for (size_t i = 0; i != count; ++i)
    {
        packed[i] = static_cast<uint8_t>(four(unpacked[i * 2 + 1]) << 4 | four(unpacked[i * 2]));
    }
}
} // namespace

// --- page buffers ------------------------------------------------------------------------------------------

bool PageBuffer::allocate(size_t size)
{
    release();
    if (size == 0)
    {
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
        const size_t head = (Huge - reinterpret_cast<uintptr_t>(start) % Huge) % Huge;
        const size_t kept = (size + page - 1) / page * page;
        if (head != 0)
        {
            munmap(start, head);
        }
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
    s_pageBufferBytes += size;
    return true;
}

void PageBuffer::release()
{
    if (m_data != nullptr)
    {
        munmap(m_data, m_size);
        s_pageBufferBytes -= m_size;
    }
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
    return m_kind == Kind::TextureLevel ? m_texture->AddRef() : m_ref.addRef();
}

ULONG Surface::Release()
{
    if (m_kind == Kind::TextureLevel)
    {
        return m_texture->Release();
    }
    ULONG count = m_ref.release();
    // The back buffer belongs to its device; an orphaned one goes with its last reference.
    if (count == 0 && (m_kind == Kind::Plain || m_device == nullptr))
    {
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
    return m_kind == Kind::TextureLevel && m_level == 0 && (m_texture->usage() & D3DUSAGE_RENDERTARGET) != 0;
}

GLuint Surface::framebuffer() const
{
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
        offset = info->bytesPerPixel == 0 ? static_cast<size_t>(rect->top / 4) * m_pitch +
                                                static_cast<size_t>(rect->left / 4) * info->blockBytes
                                          : static_cast<size_t>(rect->top) * m_pitch +
                                                static_cast<size_t>(rect->left) * info->bytesPerPixel;
    }
    m_locked = true;
    locked->Pitch = static_cast<INT>(m_pitch);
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

// --- textures ----------------------------------------------------------------------------------------------

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo& format,
                 D3DPOOL pool)
    : ResourceBase(device, pool), m_usage(usage), m_format(format)
{
    UINT w = width;
    UINT h = height;
    for (UINT i = 0; i != levels; ++i)
    {
        Level level;
        level.width = w;
        level.height = h;
        level.pitch = formatPitch(format, w);
        level.size = static_cast<size_t>(level.pitch) * formatRows(format, h);
        level.surface.reset(new Surface(this, i));
        m_levels.push_back(std::move(level));
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

bool Texture::create()
{
    GLFunctions& f = gl();
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_levels.size()) - 1);
    if (m_format.format == D3DFMT_G16R16)
    {
        // Direct3D reads the missing blue channel as one.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Compressed levels are made from zero blocks: pages never written, which cost no resident memory.
    PageBuffer zeros;
    if (m_format.bytesPerPixel == 0 && !zeros.allocate(m_levels[0].size))
    {
        return false;
    }
    for (UINT i = 0; i != m_levels.size(); ++i)
    {
        Level& level = m_levels[i];
        if (m_format.bytesPerPixel == 0)
        {
            f.CompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), m_format.internalFormat,
                                   static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0,
                                   static_cast<GLsizei>(level.size), zeros.data());
            level.defined = true;
        }
        else
        {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(m_format.internalFormat),
                         static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 0,
                         m_format.pixelFormat, m_format.pixelType, nullptr);
        }
    }
    bool ok = glGetError() == GL_NO_ERROR;
    if (ok && (m_usage & D3DUSAGE_RENDERTARGET) != 0)
    {
        f.GenFramebuffers(1, &m_framebuffer);
        f.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
        ok = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        m_device->rebindRenderTarget();
    }
    return ok;
}

Texture::~Texture()
{
    if (m_device != nullptr && m_device->makeCurrent())
    {
        if (m_framebuffer != 0)
        {
            gl().DeleteFramebuffers(1, &m_framebuffer);
        }
        glDeleteTextures(1, &m_texture);
    }
}

void Texture::orphan_()
{
    ResourceBase::orphan_();
    m_texture = 0;
    m_framebuffer = 0;
}

HRESULT Texture::QueryInterface(REFIID, void** object)
{
    if (object != nullptr)
    {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

ULONG Texture::Release()
{
    ULONG count = m_ref.release();
    if (count == 0)
    {
        delete this;
    }
    return count;
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device)
{
    if (device == nullptr || m_device == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= m_levels.size() || desc == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *desc =
        D3DSURFACE_DESC{m_format.format,       D3DRTYPE_SURFACE,      m_usage, m_pool, D3DMULTISAMPLE_NONE, 0,
                        m_levels[level].width, m_levels[level].height};
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (level >= m_levels.size() || surface == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    AddRef();
    *surface = m_levels[level].surface.get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (level >= m_levels.size() || locked == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    // Render targets and static textures of the default pool live only in video memory.
    if ((m_usage & D3DUSAGE_RENDERTARGET) != 0 ||
        (m_pool == D3DPOOL_DEFAULT && (m_usage & D3DUSAGE_DYNAMIC) == 0))
    {
        return D3DERR_INVALIDCALL;
    }
    Level& l = m_levels[level];
    if (l.locked || !validRect(rect, l.width, l.height))
    {
        return D3DERR_INVALIDCALL;
    }
    RECT area = rect != nullptr ? *rect : RECT{0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)};
    size_t offset = 0;
    if (m_format.bytesPerPixel == 0)
    {
        // Block-compressed levels lock whole blocks.
        if ((area.left % 4) != 0 || (area.top % 4) != 0)
        {
            return D3DERR_INVALIDCALL;
        }
        offset = static_cast<size_t>(area.top / 4) * l.pitch +
                 static_cast<size_t>(area.left / 4) * m_format.blockBytes;
    }
    else
    {
        offset =
            static_cast<size_t>(area.top) * l.pitch + static_cast<size_t>(area.left) * m_format.bytesPerPixel;
    }
    // The copy covers the whole level, so that the pitch is the level's, and holds what OpenGL holds in the
    // rectangle; a discarding lock skips the read, and a level with nothing put in it yet (or whose device
    // is gone) reads as zero. Only the rectangle goes back at unlock.
    if (!l.lock.allocate(l.size))
    {
        return E_OUTOFMEMORY;
    }
    if ((flags & D3DLOCK_DISCARD) == 0 && l.defined && m_device != nullptr && m_device->makeCurrent() &&
        !readBack_(level, area))
    {
        l.lock.release();
        return D3DERR_DRIVERINTERNALERROR;
    }
    l.locked = true;
    l.readOnly = (flags & D3DLOCK_READONLY) != 0;
    l.rect = area;
    locked->Pitch = static_cast<INT>(l.pitch);
    locked->pBits = l.lock.data() + offset;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= m_levels.size() || !m_levels[level].locked)
    {
        return D3DERR_INVALIDCALL;
    }
    Level& l = m_levels[level];
    l.locked = false;
    if (!l.readOnly && m_device != nullptr && m_device->makeCurrent())
    {
        // The first upload takes the whole level, so that what the lock left unwritten is zero in OpenGL
        // as well.
        upload_(level,
                l.defined ? l.rect : RECT{0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)});
        l.defined = true;
    }
    l.lock.release();
    return D3D_OK;
}

bool Texture::readBack_(UINT level, const RECT& rect)
{
    Level& l = m_levels[level];
    // Errors left by earlier calls are not this read's.
    for (int i = 0; i != 8 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    const GLsizei width = rect.right - rect.left;
    const GLsizei height = rect.bottom - rect.top;
    const bool whole = width == static_cast<GLsizei>(l.width) && height == static_cast<GLsizei>(l.height);
    // Where the driver reads a part of a level, only the rectangle is read: the rest of the copy is not
    // the lock's.
    if (m_format.bytesPerPixel != 0 && !whole && gl().GetTextureSubImage != nullptr)
    {
        if (m_format.format == D3DFMT_A4L4)
        {
            std::vector<uint8_t> unpacked(static_cast<size_t>(width) * height * 2);
            gl().GetTextureSubImage(m_texture, static_cast<GLint>(level), rect.left, rect.top, 0, width,
                                    height, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                                    static_cast<GLsizei>(unpacked.size()), unpacked.data());
            if (glGetError() == GL_NO_ERROR)
            {
                for (GLsizei y = 0; y != height; ++y)
                {
                    packA4L4(unpacked.data() + static_cast<size_t>(y) * width * 2,
                             l.lock.data() + static_cast<size_t>(rect.top + y) * l.pitch + rect.left,
                             static_cast<size_t>(width));
                }
                return true;
            }
        }
        else
        {
            const size_t offset = static_cast<size_t>(rect.top) * l.pitch +
                                  static_cast<size_t>(rect.left) * m_format.bytesPerPixel;
            glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(l.pitch / m_format.bytesPerPixel));
            gl().GetTextureSubImage(m_texture, static_cast<GLint>(level), rect.left, rect.top, 0, width,
                                    height, 1, m_format.pixelFormat, m_format.pixelType,
                                    static_cast<GLsizei>(l.size - offset), l.lock.data() + offset);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            if (glGetError() == GL_NO_ERROR)
            {
                return true;
            }
        }
        // A driver that names the call but refuses it: the whole level is read as below.
    }
    if (m_format.bytesPerPixel == 0)
    {
        gl().GetCompressedTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), l.lock.data());
    }
    else if (m_format.format == D3DFMT_A4L4)
    {
        // OpenGL holds luminance and alpha bytes: packed again into four bits each.
        std::vector<uint8_t> unpacked(static_cast<size_t>(l.width) * l.height * 2);
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                      unpacked.data());
        packA4L4(unpacked.data(), l.lock.data(), l.size);
    }
    else
    {
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), m_format.pixelFormat, m_format.pixelType,
                      l.lock.data());
    }
    return glGetError() == GL_NO_ERROR;
}

void Texture::upload_(UINT level, const RECT& rect)
{
    Level& l = m_levels[level];
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (m_format.bytesPerPixel == 0)
    {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl().CompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), m_format.internalFormat,
                                  static_cast<GLsizei>(l.width), static_cast<GLsizei>(l.height), 0,
                                  static_cast<GLsizei>(l.size), l.lock.data());
        return;
    }
    GLsizei width = rect.right - rect.left;
    GLsizei height = rect.bottom - rect.top;
    if (m_format.format == D3DFMT_A4L4)
    {
        // Each byte holds alpha in its high and luminance in its low four bits.
        std::vector<uint8_t> unpacked(static_cast<size_t>(width) * height * 2);
        for (GLsizei y = 0; y != height; ++y)
        {
            const uint8_t* row = l.lock.data() + static_cast<size_t>(rect.top + y) * l.pitch + rect.left;
            for (GLsizei x = 0; x != width; ++x)
            {
                uint8_t luminance = row[x] & 0x0F;
                uint8_t alpha = row[x] >> 4;
                unpacked[(static_cast<size_t>(y) * width + x) * 2] = static_cast<uint8_t>(luminance * 17);
                unpacked[(static_cast<size_t>(y) * width + x) * 2 + 1] = static_cast<uint8_t>(alpha * 17);
            }
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), rect.left, rect.top, width, height,
                        GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, unpacked.data());
        return;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(l.pitch / m_format.bytesPerPixel));
    const uint8_t* start = l.lock.data() + static_cast<size_t>(rect.top) * l.pitch +
                           static_cast<size_t>(rect.left) * m_format.bytesPerPixel;
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), rect.left, rect.top, width, height,
                    m_format.pixelFormat, m_format.pixelType, start);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// --- buffers -----------------------------------------------------------------------------------------------

template <class Interface, class Desc>
Buffer<Interface, Desc>::Buffer(Device* device, UINT length, DWORD usage, DWORD fvfOrFormat, D3DPOOL pool,
                                bool index)
    : ResourceBase(device, pool), m_length(length), m_usage(usage), m_formatOrFvf(fvfOrFormat),
      m_index(index), m_data(length, 0)
{
}

template <class Interface, class Desc> bool Buffer<Interface, Desc>::create()
{
    GLFunctions& f = gl();
    f.GenBuffers(1, &m_buffer);
    GLenum target = m_index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    f.BindBuffer(target, m_buffer);
    f.BufferData(target, m_length, m_data.data(),
                 (m_usage & D3DUSAGE_DYNAMIC) != 0 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    return glGetError() == GL_NO_ERROR;
}

template <class Interface, class Desc> Buffer<Interface, Desc>::~Buffer()
{
    if (m_device != nullptr && m_device->makeCurrent() && m_buffer != 0)
    {
        gl().DeleteBuffers(1, &m_buffer);
    }
}

template <class Interface, class Desc> void Buffer<Interface, Desc>::orphan_()
{
    ResourceBase::orphan_();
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
        if (offset > m_length)
        {
            return D3DERR_INVALIDCALL;
        }
        size = m_length - offset;
    }
    if (m_locked || static_cast<uint64_t>(offset) + size > m_length)
    {
        return D3DERR_INVALIDCALL;
    }
    m_locked = true;
    m_discard = (flags & D3DLOCK_DISCARD) != 0 && (m_usage & D3DUSAGE_DYNAMIC) != 0;
    m_lockOffset = offset;
    m_lockSize = size;
    *data = m_data.data() + offset;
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
            f.BufferSubData(target, 0, m_length, m_data.data());
        }
        else
        {
            f.BufferSubData(target, m_lockOffset, m_lockSize, m_data.data() + m_lockOffset);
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

template class Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;
} // namespace D3D9Detail
