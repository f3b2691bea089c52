// Textures. A texture lives in OpenGL only: a lock hands out a copy of its level in pages of their own,
// uploaded and given back at unlock, so a texture costs its OpenGL storage alone while it is not locked.

#include "Shims/D3D9/D3D9Internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace D3D9Detail
{
namespace
{
// A 24-bit level is held by OpenGL in four bytes a texel (red, green, blue, and an alpha sampled as one):
// the one layout of OpenGL's that the driver copies in and out without converting each texel. The layer
// turns rows of Direct3D's blue, green, red bytes into it and back, a strip of rows at a time.
constexpr size_t WideStripBytes = size_t{1} << 20;

// The strip for rows `width` texels wide (kept for the thread's next lock, so no lock maps fresh pages for
// it) and the rows it holds.
std::vector<uint8_t>& wideStrip(GLsizei width, GLsizei height, GLsizei& rows)
{
    thread_local std::vector<uint8_t> strip;
    rows = std::max<GLsizei>(1, static_cast<GLsizei>(WideStripBytes / (static_cast<size_t>(width) * 4)));
    strip.resize(static_cast<size_t>(std::min(rows, height)) * static_cast<size_t>(width) * 4);
    return strip;
}

// A texel's bytes are moved as one 32-bit word: blue, green, red (and the next texel's first byte) read
// little-endian are turned over into red, green, blue, 0xFF; the last texel of a row is moved bytewise, so
// that no byte past the row is read or written.
void widenBGR(const uint8_t* bgr, uint8_t* rgba, size_t count)
{
    for (size_t i = 0; i + 1 < count; ++i)
    {
        uint32_t texel;
        std::memcpy(&texel, bgr + i * 3, 4);
        texel = (__builtin_bswap32(texel) >> 8) | 0xFF000000u;
        std::memcpy(rgba + i * 4, &texel, 4);
    }
    if (count != 0)
    {
        const size_t last = count - 1;
        rgba[last * 4] = bgr[last * 3 + 2];
        rgba[last * 4 + 1] = bgr[last * 3 + 1];
        rgba[last * 4 + 2] = bgr[last * 3];
        rgba[last * 4 + 3] = 0xFF;
    }
}

void narrowRGBA(const uint8_t* rgba, uint8_t* bgr, size_t count)
{
    for (size_t i = 0; i + 1 < count; ++i)
    {
        uint32_t texel;
        std::memcpy(&texel, rgba + i * 4, 4);
        // The fourth byte lands on the next texel's first, written after it.
        texel = __builtin_bswap32(texel) >> 8;
        std::memcpy(bgr + i * 3, &texel, 4);
    }
    if (count != 0)
    {
        const size_t last = count - 1;
        bgr[last * 3] = rgba[last * 4 + 2];
        bgr[last * 3 + 1] = rgba[last * 4 + 1];
        bgr[last * 3 + 2] = rgba[last * 4];
    }
}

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
    if (wide_())
    {
        // A level not written yet samples as opaque black, as Direct3D's does.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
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
        else if (wide_())
        {
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, static_cast<GLsizei>(level.width),
                         static_cast<GLsizei>(level.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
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
    if (wide_())
    {
        return readBackWide_(level, rect);
    }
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

bool Texture::readBackWide_(UINT level, const RECT& rect)
{
    Level& l = m_levels[level];
    const GLsizei width = rect.right - rect.left;
    const GLsizei height = rect.bottom - rect.top;
    auto into = [&l, &rect](GLsizei y) {
        return l.lock.data() + static_cast<size_t>(rect.top + y) * l.pitch +
               static_cast<size_t>(rect.left) * 3;
    };
    if (gl().GetTextureSubImage != nullptr)
    {
        GLsizei rows = 0;
        std::vector<uint8_t>& strip = wideStrip(width, height, rows);
        bool ok = true;
        for (GLsizei y = 0; ok && y < height; y += rows)
        {
            const GLsizei count = std::min(rows, height - y);
            gl().GetTextureSubImage(m_texture, static_cast<GLint>(level), rect.left, rect.top + y, 0, width,
                                    count, 1, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(strip.size()),
                                    strip.data());
            ok = glGetError() == GL_NO_ERROR;
            for (GLsizei row = 0; ok && row != count; ++row)
            {
                narrowRGBA(strip.data() + static_cast<size_t>(row) * width * 4, into(y + row),
                           static_cast<size_t>(width));
            }
        }
        if (ok)
        {
            return true;
        }
        // A driver that names the call but refuses it: the whole level is read as below.
    }
    std::vector<uint8_t> texels(static_cast<size_t>(l.width) * l.height * 4);
    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (GLsizei y = 0; y != height; ++y)
    {
        narrowRGBA(texels.data() + (static_cast<size_t>(rect.top + y) * l.width + rect.left) * 4, into(y),
                   static_cast<size_t>(width));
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
    if (wide_())
    {
        GLsizei rows = 0;
        std::vector<uint8_t>& strip = wideStrip(width, height, rows);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (GLsizei y = 0; y < height; y += rows)
        {
            const GLsizei count = std::min(rows, height - y);
            for (GLsizei row = 0; row != count; ++row)
            {
                widenBGR(l.lock.data() + static_cast<size_t>(rect.top + y + row) * l.pitch +
                             static_cast<size_t>(rect.left) * 3,
                         strip.data() + static_cast<size_t>(row) * width * 4, static_cast<size_t>(width));
            }
            glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), rect.left, rect.top + y, width, count,
                            GL_RGBA, GL_UNSIGNED_BYTE, strip.data());
        }
        return;
    }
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
} // namespace D3D9Detail
