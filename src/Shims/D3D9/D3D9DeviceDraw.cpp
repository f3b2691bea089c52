// Drawing: the vertex format, stream and index buffer bindings, vertex arrays and indexed draws.

#include "Shims/D3D9/D3D9DeviceInternal.h"

#include <algorithm>
#include <cstring>

namespace D3D9Detail
{
namespace
{
// Turns the bound vertex format, vertex buffer and index buffer into a fixed-function OpenGL draw.
// The setters mostly record their arguments, so the format, the stride and the indices are not
// checked against each other until DrawIndexedPrimitive runs. That call validates the index range
// and the indices on the CPU, has setupArrays_ turn the result of layoutOf into array pointers,
// applies pending state and then draws. The pointers handed to OpenGL are byte offsets into buffer
// objects, so the buffer must be bound before they are used.
const void* bufferOffset(UINT offset)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}
} // namespace

// Walks the format code in the fixed order Direct3D gives a vertex, with offset as the running end
// of what came before, so the blocks below must not be reordered. XYZ with a diffuse colour and
// one two-float coordinate set puts the colour at 12, the coordinates at 16 and gives a size of
// 24.
VertexLayout layoutOf(DWORD fvf)
{
    VertexLayout layout;
    UINT offset = 0;
    switch (fvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ:
        layout.positionSize = 3;
        offset = 12;
        break;
    case D3DFVF_XYZRHW:
        layout.positionSize = 4;
        offset = 16;
        break;
    case 0x006:
    case 0x008:
    case 0x00A:
    case 0x00C:
    case 0x00E:
        // Positions with blend weights: the weights are skipped.
        layout.positionSize = 3;
        // Each step of 2 above 0x004 adds one four-byte weight: 0x006 gives 12 + 4 = 16 bytes,
        // 0x00E gives 12 + 20 = 32.
        offset = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 0x004) / 2);
        break;
    case 0x4002: // D3DFVF_XYZW
        layout.positionSize = 4;
        offset = 16;
        break;
    // An unknown position code leaves positionSize at 0, which makes setupArrays_ fail.
    default:
        break;
    }
    if ((fvf & D3DFVF_NORMAL) != 0)
    {
        layout.hasNormal = true;
        layout.normalOffset = offset;
        offset += 12;
    }
    if ((fvf & D3DFVF_PSIZE) != 0)
    {
        // Point size, like specular below, is not recorded, but its bytes must be counted or every
        // later attribute would be misplaced.
        offset += 4;
    }
    if ((fvf & D3DFVF_DIFFUSE) != 0)
    {
        layout.hasDiffuse = true;
        layout.diffuseOffset = offset;
        offset += 4;
    }
    if ((fvf & D3DFVF_SPECULAR) != 0)
    {
        offset += 4;
    }
    layout.texCount =
        static_cast<int>(std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8));
    for (int i = 0; i != layout.texCount; ++i)
    {
        // Two bits per set, from bit 16 upwards, select the number of floats; code 0 means two
        // floats and code 3 means one.
        static const int Sizes[4] = {2, 3, 4, 1};
        layout.texSize[i] = Sizes[(fvf >> (16 + 2 * i)) & 3];
        layout.texOffset[i] = offset;
        offset += 4 * static_cast<UINT>(layout.texSize[i]);
    }
    layout.size = offset;
    return layout;
}

// Needs a current context and a non-null m_stream. It returns false before touching any array when
// the position is missing or does not fit. Array enables persist between draws, so each attribute
// is explicitly switched on or off here.
bool Device::setupArrays_(int& texCoordSets)
{
    GLFunctions& f = gl();
    VertexLayout layout = layoutOf(m_fvf);
    UINT stride = m_streamStride;
    UINT base = m_streamOffset;
    // The layout comes from the format code, but nothing past the stride is read: attributes that do not fit
    // in the vertex are left out.
    auto fits = [stride](UINT offset, UINT size) { return static_cast<uint64_t>(offset) + size <= stride; };
    // Twelve bytes suffice even for a four-component position, because only its first three floats
    // are given to OpenGL.
    if (layout.positionSize == 0 || !fits(layout.positionOffset, 12))
    {
        return false;
    }
    // The pointer calls below capture whichever buffer is bound to GL_ARRAY_BUFFER at that moment,
    // so this bind has to come first.
    f.BindBuffer(GL_ARRAY_BUFFER, m_stream->drawName());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), bufferOffset(base + layout.positionOffset));
    if (layout.hasNormal && fits(layout.normalOffset, 12))
    {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, static_cast<GLsizei>(stride), bufferOffset(base + layout.normalOffset));
    }
    else
    {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (layout.hasDiffuse && fits(layout.diffuseOffset, 4))
    {
        glEnableClientState(GL_COLOR_ARRAY);
        // A D3DCOLOR is 0xAARRGGBB, which lies in little-endian memory as B, G, R, A, hence
        // GL_BGRA.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride),
                       bufferOffset(base + layout.diffuseOffset));
    }
    else
    {
        glDisableClientState(GL_COLOR_ARRAY);
        // With the array off OpenGL uses the current colour, so it is set to white rather than
        // left at whatever came before.
        glColor4f(1.f, 1.f, 1.f, 1.f);
    }
    texCoordSets = 0;
    for (int i = 0; i != layout.texCount; ++i)
    {
        texCoordSets += fits(layout.texOffset[i], 4 * static_cast<UINT>(layout.texSize[i])) ? 1 : 0;
    }
    for (int stage = 0; stage != m_info.textureUnits; ++stage)
    {
        f.ClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
        // The low 16 bits name the coordinate set; the high bits hold coordinate generation flags.
        // Several stages may read the same set.
        int set = static_cast<int>(m_stageStates[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        if (set < layout.texCount && fits(layout.texOffset[set], 4 * static_cast<UINT>(layout.texSize[set])))
        {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(layout.texSize[set], GL_FLOAT, static_cast<GLsizei>(stride),
                              bufferOffset(base + layout.texOffset[set]));
        }
        else
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    f.ClientActiveTexture(GL_TEXTURE0);
    return true;
}

// The unnamed arguments, the caller's vertex range, are ignored because each index is checked
// instead. Those checks come before makeCurrent(), so a call refused by them changes no OpenGL
// state.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount)
{
    if (!m_inScene || m_stream == nullptr || m_indices == nullptr || primitiveCount == 0)
    {
        return D3DERR_INVALIDCALL;
    }
    GLenum mode = 0;
    // Strips and fans share vertices: 10 triangles take 12 indices there, but 30 in a list. The
    // count is 64 bits wide so that 3 * primitiveCount cannot wrap.
    uint64_t count = 0;
    switch (type)
    {
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        count = primitiveCount;
        break;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        count = 2ull * primitiveCount;
        break;
    case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        count = primitiveCount + 1ull;
        break;
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        count = 3ull * primitiveCount;
        break;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        count = primitiveCount + 2ull;
        break;
    case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        count = primitiveCount + 2ull;
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    bool wide = m_indices->formatOrFvf() == D3DFMT_INDEX32;
    uint64_t indexSize = wide ? 4 : 2;
    // The range is compared in bytes: 12 narrow indices from startIndex 6 need (6 + 12) * 2 = 36.
    // The stride and offset tests also protect the capacity computed below from a division by zero
    // and an unsigned wrap.
    if ((static_cast<uint64_t>(startIndex) + count) * indexSize > m_indices->length() ||
        m_streamStride == 0 || m_streamOffset > m_stream->length())
    {
        return D3DERR_INVALIDCALL;
    }
    // Every index must name a vertex inside the vertex buffer.
    int64_t vertexCapacity = (m_stream->length() - m_streamOffset) / m_streamStride;
    const uint8_t* indexData = m_indices->data() + static_cast<size_t>(startIndex) * indexSize;
    for (uint64_t i = 0; i != count; ++i)
    {
        uint32_t index = 0;
        if (wide)
        {
            std::memcpy(&index, indexData + i * 4, 4);
        }
        else
        {
            uint16_t narrow = 0;
            std::memcpy(&narrow, indexData + i * 2, 2);
            index = narrow;
        }
        int64_t vertex = static_cast<int64_t>(index) + baseVertexIndex;
        // The base may be negative, so the sum is signed and 64 bits wide. With 1000 bytes, an
        // offset of 40 and a stride of 32, the capacity is 960 / 32 = 30 and vertices 0 to 29
        // pass.
        if (vertex < 0 || vertex >= vertexCapacity)
        {
            return D3DERR_INVALIDCALL;
        }
    }
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    int texCoordSets = 0;
    if (!setupArrays_(texCoordSets))
    {
        return D3DERR_INVALIDCALL;
    }
    if (m_renderStatesDirty)
    {
        applyRenderStates_();
    }
    if (m_transformsDirty)
    {
        applyTransforms_();
    }
    applyStages_();
    GLFunctions& f = gl();
    f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->drawName());
    // OpenGL adds baseVertexIndex to each index itself, so the array pointers contain the stream
    // offset but not the base vertex.
    f.DrawElementsBaseVertex(mode, static_cast<GLsizei>(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             bufferOffset(static_cast<UINT>(startIndex * indexSize)), baseVertexIndex);
    f.ActiveTexture(GL_TEXTURE0);
    m_backBufferDrawn = m_backBufferDrawn || m_renderTarget == m_backBuffer;
    ++m_drawCalls;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf)
{
    m_fvf = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (fvf == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *fvf = m_fvf;
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD*, IDirect3DPixelShader9** shader)
{
    // No shader model is emulated.
    if (shader != nullptr)
    {
        *shader = nullptr;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    // Null selects the fixed-function pipeline, the one choice available since CreatePixelShader
    // hands out no shaders.
    return shader == nullptr ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    auto* made = static_cast<VertexBuffer*>(buffer);
    // A null buffer unbinds the stream, whatever the offset and stride. An offset equal to the
    // length is accepted but leaves room for no vertex, so draws then fail their index check.
    if (stream != 0 ||
        (made != nullptr && (made->device() != this || stride == 0 || offset > made->length())))
    {
        return D3DERR_INVALIDCALL;
    }
    if (made != nullptr)
    {
        // The new buffer is referenced before the old one is released: if both are the same,
        // releasing first could destroy it.
        made->AddRef();
    }
    if (m_stream != nullptr)
    {
        m_stream->Release();
    }
    m_stream = made;
    m_streamOffset = made != nullptr ? offset : 0;
    m_streamStride = made != nullptr ? stride : 0;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    auto* made = static_cast<IndexBuffer*>(buffer);
    if (made != nullptr && made->device() != this)
    {
        return D3DERR_INVALIDCALL;
    }
    // Same reference order as in SetStreamSource. No dirty flag is needed, as each draw binds
    // m_indices itself.
    if (made != nullptr)
    {
        made->AddRef();
    }
    if (m_indices != nullptr)
    {
        m_indices->Release();
    }
    m_indices = made;
    return D3D_OK;
}
} // namespace D3D9Detail
