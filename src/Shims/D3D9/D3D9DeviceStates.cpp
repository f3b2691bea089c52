// The states of the device (transforms, viewport, render states, textures, texture stage and sampler states)
// and their translation into OpenGL's fixed-function state before a draw.

#include "Shims/D3D9/D3D9DeviceInternal.h"

#include <algorithm>
#include <cstring>

namespace D3D9Detail
{
namespace
{
// Row-vector product: a vector times the result goes through a first and then b, so
// multiply(m_world, m_view) means world before view. Swapping the arguments changes the transform.
// The result is built in a separate matrix, so either input may also be the variable that receives
// it.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r{};
    for (int i = 0; i != 4; ++i)
    {
        for (int j = 0; j != 4; ++j)
        {
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

GLenum compareFunction(DWORD value)
{
    switch (value)
    {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    // D3DCMP_ALWAYS lands here together with values outside the enumeration. SetRenderState does
    // not check values, so an unknown comparison lets everything pass instead of reaching OpenGL
    // as an invalid enum.
    default:
        return GL_ALWAYS;
    }
}

GLenum blendFactor(DWORD value)
{
    switch (value)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    // D3DBLEND_ONE and values without a case above become GL_ONE, so glBlendFunc still receives a
    // legal factor.
    default:
        return GL_ONE;
    }
}

GLenum addressMode(DWORD value)
{
    switch (value)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return 0x8743; // GL_MIRROR_CLAMP_TO_EDGE
    // D3DTADDRESS_WRAP and unknown values both repeat the texture.
    default:
        return GL_REPEAT;
    }
}

// The combiner source and operand for a Direct3D stage argument.
void argument(DWORD arg, DWORD stage, bool alpha, GLenum& source, GLenum& operand)
{
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_CURRENT:
    case D3DTA_TEMP:
        // Stage 0 has no earlier stage, so its current colour is the interpolated vertex colour.
        // Later stages read the result of the unit before them.
        source = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
        break;
    case D3DTA_TEXTURE:
        source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
    case D3DTA_CONSTANT:
        // GL_CONSTANT is the environment colour of the unit, which applyStages_ fills from
        // D3DRS_TEXTUREFACTOR.
        source = GL_CONSTANT;
        break;
    default: // diffuse; specular is not kept apart from the diffuse colour here
        source = GL_PRIMARY_COLOR;
        break;
    }
    bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    // OpenGL's alpha combiner accepts alpha operands only, so alpha forces them whatever the
    // argument says. For the colour combiner the replicate flag chooses them: D3DTA_TEXTURE with
    // both D3DTA_COMPLEMENT and D3DTA_ALPHAREPLICATE gives source GL_TEXTURE and operand
    // GL_ONE_MINUS_SRC_ALPHA.
    if (alpha || (arg & D3DTA_ALPHAREPLICATE) != 0)
    {
        operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    }
    else
    {
        operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    }
}

// Programs one half, colour or alpha, of the combiner of the active texture unit. The caller has
// to select the unit with ActiveTexture and set its environment mode to GL_COMBINE, as
// applyStages_ does; stage itself only decides what the current colour means.
void combine(DWORD stage, bool alpha, DWORD op, DWORD arg1, DWORD arg2)
{
    const GLenum combineName = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum sources[3] = {static_cast<GLenum>(alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB),
                               static_cast<GLenum>(alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB),
                               static_cast<GLenum>(alpha ? GL_SRC2_ALPHA : GL_SRC2_RGB)};
    const GLenum operands[3] = {static_cast<GLenum>(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                                static_cast<GLenum>(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                                static_cast<GLenum>(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    const GLenum scaleName = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;

    GLenum source = 0;
    GLenum operand = 0;
    // Slots 0 and 1 take the Direct3D arguments in order. The lambda works through source and
    // operand above, which argument() overwrites on each call.
    auto set = [&](int slot, DWORD arg)
    {
        argument(arg, stage, alpha, source, operand);
        glTexEnvi(GL_TEXTURE_ENV, sources[slot], static_cast<GLint>(source));
        glTexEnvi(GL_TEXTURE_ENV, operands[slot], static_cast<GLint>(operand));
    };
    // Fills the slot that holds a blend weight, which is the alpha of a source and not one of the
    // stage's two arguments.
    auto setAlphaOf = [&](int slot, GLenum of)
    {
        glTexEnvi(GL_TEXTURE_ENV, sources[slot], static_cast<GLint>(of));
        glTexEnvi(GL_TEXTURE_ENV, operands[slot], GL_SRC_ALPHA);
    };
    // Written to OpenGL after the switch whatever the operation, so a factor of 2 or 4 left by an
    // earlier operation on this unit does not stay in force.
    GLint scale = 1;
    switch (op)
    {
    case D3DTOP_DISABLE:
        // Only the alpha operation can be disabled on a live stage: it passes the current alpha on.
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
        set(0, D3DTA_CURRENT);
        break;
    case D3DTOP_SELECTARG1:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
        set(0, arg1);
        break;
    case D3DTOP_SELECTARG2:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_REPLACE);
        set(0, arg2);
        break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSMOOTH:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_ADD);
        set(0, arg1);
        set(1, arg2);
        break;
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_ADD_SIGNED);
        set(0, arg1);
        set(1, arg2);
        // GL_ADD_SIGNED yields a + b - 0.5, and the scale is applied to that sum. With 0.5 and 0.6
        // the plain form gives 0.6 and the 2X form 1.2, which is clamped to 1.
        scale = op == D3DTOP_ADDSIGNED2X ? 2 : 1;
        break;
    case D3DTOP_SUBTRACT:
        // OpenGL subtracts slot 1 from slot 0, so arg1 has to stay in slot 0 to give arg1 - arg2.
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_SUBTRACT);
        set(0, arg1);
        set(1, arg2);
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
        // GL_INTERPOLATE computes slot0 * slot2 + slot1 * (1 - slot2). With a weight of 0.25, arg1
        // = 1 and arg2 = 0 the result is 0.25, so arg1 is the side that gains as the alpha rises.
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_INTERPOLATE);
        set(0, arg1);
        set(1, arg2);
        setAlphaOf(2, op == D3DTOP_BLENDDIFFUSEALPHA   ? GL_PRIMARY_COLOR
                      : op == D3DTOP_BLENDTEXTUREALPHA ? GL_TEXTURE
                      : op == D3DTOP_BLENDFACTORALPHA  ? GL_CONSTANT
                                                       : (stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS));
        break;
    // Operations without a case of their own also come here and multiply the two arguments at
    // scale 1.
    default: // modulate and its scaled forms
        glTexEnvi(GL_TEXTURE_ENV, combineName, GL_MODULATE);
        set(0, arg1);
        set(1, arg2);
        scale = op == D3DTOP_MODULATE2X ? 2 : op == D3DTOP_MODULATE4X ? 4 : 1;
        break;
    }
    glTexEnvi(GL_TEXTURE_ENV, scaleName, scale);
}
} // namespace

// Only stores the matrix and raises the dirty flag. No OpenGL call is made, so no current context
// is needed; applyTransforms_ does the loading later.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (matrix == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    if (state == D3DTS_VIEW)
    {
        m_view = *matrix;
    }
    else if (state == D3DTS_PROJECTION)
    {
        m_projection = *matrix;
    }
    else if (state == D3DTS_WORLD)
    {
        m_world = *matrix;
    }
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    {
        // The eight texture states have consecutive values, so the distance from D3DTS_TEXTURE0 is
        // the stage index.
        m_textureMatrices[state - D3DTS_TEXTURE0] = *matrix;
    }
    else if (state < 257 || state > 511)
    {
        // The other world matrices (vertex blending) are kept by nobody here.
        return D3DERR_INVALIDCALL;
    }
    // States 257 to 511 also get here: they return D3D_OK although nothing was stored.
    // GetTransform refuses the same states.
    m_transformsDirty = true;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (matrix == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    if (state == D3DTS_VIEW)
    {
        *matrix = m_view;
    }
    else if (state == D3DTS_PROJECTION)
    {
        *matrix = m_projection;
    }
    else if (state == D3DTS_WORLD)
    {
        *matrix = m_world;
    }
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
    {
        *matrix = m_textureMatrices[state - D3DTS_TEXTURE0];
    }
    else
    {
        // Covers the world matrices 257 to 511 too, as SetTransform stores no value that could be
        // handed back.
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    // The sums are made in 64 bits because X and Width are 32-bit: X = 0xFFFFFFFF with Width = 1
    // would wrap to 0 and pass the test. A viewport that ends exactly at the target's edge is
    // accepted.
    if (viewport == nullptr || static_cast<uint64_t>(viewport->X) + viewport->Width > targetWidth_() ||
        static_cast<uint64_t>(viewport->Y) + viewport->Height > targetHeight_())
    {
        return D3DERR_INVALIDCALL;
    }
    // applyViewport_ calls OpenGL at once, so the context must be current first. Failing here,
    // before the assignment, leaves the old viewport in place.
    if (!makeCurrent())
    {
        return D3DERR_DEVICELOST;
    }
    m_viewport = *viewport;
    applyViewport_();
    // The projection built by applyTransforms_ holds a shift that depends on the viewport's width
    // and height.
    m_transformsDirty = true;
    return D3D_OK;
}

// Sends the stored viewport to the current context. The vertical position depends on the target's
// height and row order, so the result holds only for the target in use when it was called.
void Device::applyViewport_()
{
    GLint y = static_cast<GLint>(m_viewport.Y);
    if (!targetTopDown_())
    {
        // OpenGL counts from the bottom row and Direct3D from the top. On a target 480 high, Y = 0
        // with Height = 100 becomes y = 380.
        y = static_cast<GLint>(targetHeight_() - m_viewport.Y - m_viewport.Height);
    }
    glViewport(static_cast<GLint>(m_viewport.X), y, static_cast<GLsizei>(m_viewport.Width),
               static_cast<GLsizei>(m_viewport.Height));
    // applyTransforms_ brings depth into OpenGL's -1 to 1 clip range, and this maps that range
    // onto MinZ to MaxZ.
    glDepthRange(m_viewport.MinZ, m_viewport.MaxZ);
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (viewport == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The state number is used directly as the index, so this check keeps it inside the array. The
    // value is stored unchecked, and GetRenderState returns it exactly as given.
    if (state >= m_renderStates.size())
    {
        return D3DERR_INVALIDCALL;
    }
    m_renderStates[state] = value;
    m_renderStatesDirty = true;
    // The texture factor is a render state to the caller but part of each unit's texture
    // environment in OpenGL. applyStages_ uploads it only while m_stagesDirty is set.
    if (state == D3DRS_TEXTUREFACTOR)
    {
        m_stagesDirty = true;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (state >= m_renderStates.size() || value == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *value = m_renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    auto* made = static_cast<Texture*>(texture);
    // A texture belongs to the device that made it, so another device's texture is refused. Null
    // is valid and empties the stage.
    if (stage >= MaxStages || (made != nullptr && made->device() != this))
    {
        return D3DERR_INVALIDCALL;
    }
    if (made != nullptr)
    {
        // The new reference is taken before the old one is dropped. When the same texture is set
        // again and the stage holds its last reference, the opposite order would destroy it.
        made->AddRef();
    }
    if (m_textures[stage] != nullptr)
    {
        m_textures[stage]->Release();
    }
    // No dirty flag is needed, because applyStages_ binds the texture of each live stage on every
    // call.
    m_textures[stage] = made;
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    // Types serve as indexes and start at 1, so type 0 is refused along with values past the last
    // one.
    if (stage >= MaxStages || type == 0 || type > D3DTSS_CONSTANT)
    {
        return D3DERR_INVALIDCALL;
    }
    m_stageStates[stage][type] = value;
    m_stagesDirty = true;
    // This flag is kept with the stage states but read by applyTransforms_, which must rebuild the
    // texture matrix when it changes.
    if (type == D3DTSS_TEXTURETRANSFORMFLAGS)
    {
        m_transformsDirty = true;
    }
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (stage >= MaxStages || type == 0 || type > D3DTSS_CONSTANT || value == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *value = m_stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= MaxStages || type == 0 || type > 13)
    {
        return D3DERR_INVALIDCALL;
    }
    m_samplerStates[sampler][type] = value;
    // Each sampler has its own flag, so a change rewrites one sampler object and leaves the others
    // alone.
    m_samplerDirty[sampler] = true;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (sampler >= MaxStages || type == 0 || type > 13 || value == nullptr)
    {
        return D3DERR_INVALIDCALL;
    }
    *value = m_samplerStates[sampler][type];
    return D3D_OK;
}

// Sends the translated render states as one block, whichever of them changed. Needs the device's
// context to be current.
void Device::applyRenderStates_()
{
    const auto& rs = m_renderStates;
    // The depth test follows D3DRS_ZENABLE only while drawing to the back buffer of a device with
    // an automatic depth buffer. On another render target it is off, and OpenGL then writes no
    // depth either, whatever the mask below says.
    bool depth = m_parameters.EnableAutoDepthStencil != FALSE && m_renderTarget == m_backBuffer &&
                 rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[D3DRS_ZWRITEENABLE] != FALSE ? GL_TRUE : GL_FALSE);
    glDepthFunc(compareFunction(rs[D3DRS_ZFUNC]));
    rs[D3DRS_ALPHATESTENABLE] != FALSE ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
    // Only the low byte of the reference counts, scaled to 0 to 1: 0x80 becomes 128 / 255, about
    // 0.502.
    glAlphaFunc(compareFunction(rs[D3DRS_ALPHAFUNC]),
                static_cast<GLfloat>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.f);
    rs[D3DRS_ALPHABLENDENABLE] != FALSE ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    glBlendFunc(blendFactor(rs[D3DRS_SRCBLEND]), blendFactor(rs[D3DRS_DESTBLEND]));
    // Winding as seen on the render target, whose rows run top-down (the window's through its clip origin):
    // Direct3D's clockwise is OpenGL's counter-clockwise (front) here.
    switch (rs[D3DRS_CULLMODE])
    {
    // Direct3D names the winding to be removed. Clockwise faces are OpenGL's front faces here, so
    // D3DCULL_CW culls GL_FRONT and D3DCULL_CCW culls GL_BACK.
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default:
        glDisable(GL_CULL_FACE);
        break;
    }
    glFrontFace(GL_CCW);
    GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                  : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                            : GL_FILL;
    glPolygonMode(GL_FRONT_AND_BACK, fill);
    glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    // The bits are red, green, blue and alpha from the lowest up, so a mask of 7 writes the
    // colours and keeps the target's alpha. OpenGL applies this mask and the depth mask to clears
    // as well as to draws.
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    if (rs[D3DRS_LIGHTING] != FALSE)
    {
        // No lights are ever set: the lit colour is the ambient term, the alpha the diffuse one.
        glEnable(GL_LIGHTING);
        GLfloat ambient[4];
        colourToFloats(rs[D3DRS_AMBIENT], ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        rs[D3DRS_COLORVERTEX] != FALSE ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
    }
    else
    {
        glDisable(GL_LIGHTING);
    }
    m_renderStatesDirty = false;
}

// Loads the modelview, projection and texture matrices. Direct3D stores row-vector matrices by
// rows and OpenGL column-vector matrices by columns, so the same 16 floats in memory mean the same
// transform and no transpose is needed.
void Device::applyTransforms_()
{
    glMatrixMode(GL_MODELVIEW);
    D3DMATRIX modelView = multiply(m_world, m_view);
    glLoadMatrixf(&modelView.m[0][0]);

    // Clip-space correction applied after the game's projection: y' = -y + w / height and z' = 2z
    // - w. After the divide, a depth of 0 becomes -1 and 1 stays 1, and the picture is turned over
    // to suit top-down rows.
    D3DMATRIX adjust = Identity;
    adjust.m[1][1] = -1.f;
    adjust.m[2][2] = 2.f;
    adjust.m[3][2] = -1.f;
    // Moves the picture by half a pixel, since Direct3D 9 puts pixel centres on whole coordinates
    // and OpenGL on halves. Clip space is 2 wide, so at a width of 640 a shift of 1/640 is half a
    // pixel. An empty viewport skips the division by zero.
    if (m_viewport.Width != 0 && m_viewport.Height != 0)
    {
        adjust.m[3][0] = 1.f / static_cast<float>(m_viewport.Width);
        adjust.m[3][1] = 1.f / static_cast<float>(m_viewport.Height);
    }
    D3DMATRIX projection = multiply(m_projection, adjust);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection.m[0][0]);

    GLFunctions& f = gl();
    for (int stage = 0; stage != m_info.textureUnits; ++stage)
    {
        f.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
        glMatrixMode(GL_TEXTURE);
        DWORD flags = m_stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
        // The low byte holds the number of coordinates, and D3DTTFF_PROJECTED lies above it.
        // Without the mask, a disabled transform with that flag set would not be recognised.
        if ((flags & 0xFF) == D3DTTFF_DISABLE)
        {
            glLoadIdentity();
            continue;
        }
        // Two-dimensional coordinates enter Direct3D's matrix as (u, v, 1, 0) and OpenGL's as (s, t, 0, 1):
        // the third and fourth rows trade places; without projection the fourth output stays 1.
        D3DMATRIX m = m_textureMatrices[stage];
        // After the swap, an offset in the third row, such as m[2][0] = 0.25, is multiplied by
        // OpenGL's constant 1 and really adds 0.25 to s. Unswapped it would be multiplied by 0 and
        // lost.
        std::swap(m.m[2], m.m[3]);
        GLfloat a[16];
        std::memcpy(a, &m.m[0][0], sizeof(a));
        if ((flags & D3DTTFF_PROJECTED) == 0)
        {
            // Elements 3, 7, 11 and 15 produce the fourth output, by which OpenGL divides. These
            // values fix it at 1, so the divide changes nothing.
            a[3] = 0.f;
            a[7] = 0.f;
            a[11] = 0.f;
            a[15] = 1.f;
        }
        glLoadMatrixf(a);
    }
    glMatrixMode(GL_MODELVIEW);
    m_transformsDirty = false;
}

// Writes the stage's states into its sampler object, addressed by name, so neither the active unit
// nor a binding matters. While bound, the object's values override the filter and wrap settings of
// the texture itself.
void Device::applySampler_(DWORD stage)
{
    GLFunctions& f = gl();
    const DWORD* s = m_samplerStates[stage];
    GLuint sampler = m_samplers[stage];
    f.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(addressMode(s[D3DSAMP_ADDRESSU])));
    f.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(addressMode(s[D3DSAMP_ADDRESSV])));
    // Filter values rise from none through point and linear to anisotropic, so the comparison
    // counts anisotropic as linear. The anisotropy itself is set further down.
    bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    f.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    // With no mip filter, minFilter keeps its plain form and OpenGL reads the base level alone.
    if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
    {
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    }
    else if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
    {
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    f.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    GLfloat border[4];
    colourToFloats(s[D3DSAMP_BORDERCOLOR], border);
    f.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    // probe reads the limit only when the driver lists the extension. Without it the parameter
    // name is unknown to OpenGL and setting it would raise an error.
    if (m_info.maxAnisotropy > 1.f)
    {
        // A request for 16 with a limit of 8 gives 8, and a stored 0 gives 1. Other filters write
        // 1, which switches off a degree set earlier.
        float anisotropy =
            s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC
                ? std::clamp(static_cast<float>(s[D3DSAMP_MAXANISOTROPY]), 1.f, m_info.maxAnisotropy)
                : 1.f;
        f.SamplerParameterf(sampler, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, anisotropy);
    }
    m_samplerDirty[stage] = false;
}

// Binds textures and samplers on each call but rewrites the combiners only when a stage state or
// the texture factor has changed. probe limits textureUnits to 1 to MaxStages, so the loop stays
// inside the stage arrays.
void Device::applyStages_()
{
    GLFunctions& f = gl();
    bool live = true;
    GLfloat factor[4];
    colourToFloats(m_renderStates[D3DRS_TEXTUREFACTOR], factor);
    for (int stage = 0; stage != m_info.textureUnits; ++stage)
    {
        const DWORD* s = m_stageStates[stage];
        // Once false, live stays false. With operations modulate, disable, modulate, the third
        // stage is off too.
        live = live && s[D3DTSS_COLOROP] != D3DTOP_DISABLE;
        f.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
        if (!live)
        {
            // Stages after the first disabled one do nothing.
            glDisable(GL_TEXTURE_2D);
            continue;
        }
        glEnable(GL_TEXTURE_2D);
        // A stage without a texture reads white.
        Texture* texture = m_textures[stage];
        glBindTexture(GL_TEXTURE_2D, texture != nullptr ? texture->name() : m_whiteTexture);
        // Reached for live stages only, so a change to a stage that is off stays marked until the
        // stage comes into use.
        if (m_samplerDirty[stage])
        {
            applySampler_(static_cast<DWORD>(stage));
        }
        // BindSampler takes the plain unit index, unlike ActiveTexture, which needs GL_TEXTURE0
        // added.
        f.BindSampler(static_cast<GLuint>(stage), m_samplers[stage]);
        if (m_stagesDirty)
        {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            combine(static_cast<DWORD>(stage), false, s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1],
                    s[D3DTSS_COLORARG2]);
            combine(static_cast<DWORD>(stage), true, s[D3DTSS_ALPHAOP], s[D3DTSS_ALPHAARG1],
                    s[D3DTSS_ALPHAARG2]);
        }
    }
    // Stages that were off have not been programmed. Turning one on means changing a colour
    // operation through SetTextureStageState, which raises this flag again.
    m_stagesDirty = false;
}
} // namespace D3D9Detail
