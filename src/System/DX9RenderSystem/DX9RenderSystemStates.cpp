// The Direct3D 9 render back-end: projection, view and texture matrices, render states and texture-stage
// states.

#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Kernel/Log/Logger.h"
#include "System/DX9RenderSystem/DX9RenderSystemInternal.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Ostrel
{
namespace
{
// Builds matrices for the Direct3D 9 fixed-function pipeline and passes matrices, render states
// and texture-stage states to the device. The toD3D enum helpers give a fixed fallback for a value
// they do not list. The make functions fill a matrix for the caller and need no device; the result
// takes effect once it goes through a matrix setter. Setters return early without a device, the
// per-stage ones also refuse a bad stage through validStage_, and a failing HRESULT is logged but
// not reported to the caller.
D3DCMPFUNC toD3DCmpFunc(ECompareFunction function)
{
    switch (function)
    {
    case CMPF_ALWAYS_FAIL:
        return D3DCMP_NEVER;
    case CMPF_ALWAYS_PASS:
        return D3DCMP_ALWAYS;
    case CMPF_LESS:
        return D3DCMP_LESS;
    case CMPF_LESS_EQUAL:
        return D3DCMP_LESSEQUAL;
    case CMPF_EQUAL:
        return D3DCMP_EQUAL;
    case CMPF_NOT_EQUAL:
        return D3DCMP_NOTEQUAL;
    case CMPF_GREATER_EQUAL:
        return D3DCMP_GREATEREQUAL;
    case CMPF_GREATER:
        return D3DCMP_GREATER;
    default:
        return D3DCMP_NEVER;
    }
}

// An unlisted factor becomes D3DBLEND_ZERO, so the side it is used on contributes nothing to the
// blend.
D3DBLEND toD3DBlend(EBlendFactor factor)
{
    switch (factor)
    {
    case BF_ONE:
        return D3DBLEND_ONE;
    case BF_ZERO:
        return D3DBLEND_ZERO;
    case BF_DEST_COLOUR:
        return D3DBLEND_DESTCOLOR;
    case BF_SOURCE_COLOUR:
        return D3DBLEND_SRCCOLOR;
    case BF_ONE_MINUS_DEST_COLOUR:
        return D3DBLEND_INVDESTCOLOR;
    case BF_ONE_MINUS_SOURCE_COLOUR:
        return D3DBLEND_INVSRCCOLOR;
    case BF_DEST_ALPHA:
        return D3DBLEND_DESTALPHA;
    case BF_SOURCE_ALPHA:
        return D3DBLEND_SRCALPHA;
    case BF_ONE_MINUS_DEST_ALPHA:
        return D3DBLEND_INVDESTALPHA;
    case BF_ONE_MINUS_SOURCE_ALPHA:
        return D3DBLEND_INVSRCALPHA;
    default:
        return D3DBLEND_ZERO;
    }
}

// An unlisted operation becomes D3DTOP_DISABLE, which as a colour operation ends the texture
// cascade at this stage.
D3DTEXTUREOP toD3DTextureOp(ETextureOp operation)
{
    switch (operation)
    {
    case TOP_SELECTARG1:
        return D3DTOP_SELECTARG1;
    case TOP_SELECTARG2:
        return D3DTOP_SELECTARG2;
    case TOP_MODULATE:
        return D3DTOP_MODULATE;
    case TOP_ADD:
        return D3DTOP_ADD;
    case TOP_SUBSTRACT:
        return D3DTOP_SUBTRACT;
    default:
        return D3DTOP_DISABLE;
    }
}

// An unlisted argument reads the interpolated vertex colour, D3DTA_DIFFUSE.
DWORD toD3DTextureArgument(ETextureArgument argument)
{
    switch (argument)
    {
    case TARG_CURRENT:
        return D3DTA_CURRENT;
    case TARG_DIFFUSE:
        return D3DTA_DIFFUSE;
    case TARG_SPECULAR:
        return D3DTA_SPECULAR;
    case TARG_TEXTURE:
        return D3DTA_TEXTURE;
    case TARG_TFACTOR:
        return D3DTA_TFACTOR;
    default:
        return D3DTA_DIFFUSE;
    }
}

D3DTEXTUREADDRESS toD3DAddress(ETextureAddressMode mode)
{
    switch (mode)
    {
    case TAM_WRAP:
        return D3DTADDRESS_WRAP;
    case TAM_MIRROR:
        return D3DTADDRESS_MIRROR;
    default:
        return D3DTADDRESS_CLAMP;
    }
}

// Copies the floats as they lie in memory, without a transpose, so gx::mat4f must store its
// elements in the order of D3DMATRIX. matrix.buff() has to provide the full sizeof(out.m), 64
// bytes.
D3DMATRIX toD3DMatrix(const gx::mat4f& matrix)
{
    D3DMATRIX out;
    std::memcpy(&out.m[0][0], matrix.buff(), sizeof(out.m));
    return out;
}

// A zero vector is returned unchanged, since dividing by its length would fill the result with
// NaN.
gx::vec3f normalise(const gx::vec3f& v)
{
    float l = gx::length(v);
    return l != 0.f ? v / l : v;
}
} // namespace

// --- matrices --------------------------------------------------------------------------------------------

void DX9RenderSystem::makeProjectionOrthogonal(gx::mat4f& out, const Viewport& viewport, float n, float f)
{
    // Maps the viewport edges to -1 and 1, with the top edge at 1. For a viewport from (0, 0) to
    // (800, 600), out(0, 0) is 0.0025 and out(3, 0) is -1, so x = 0 gives -1 and x = 800 gives 1;
    // out(1, 1) is -1/300 and out(3, 1) is 1, so y = 600 gives -1.
    float l = viewport.begin.x;
    float t = viewport.begin.y;
    float r = viewport.end.x;
    float b = viewport.end.y;
    out = gx::mat4f();
    out(0, 0) = 2.f / (r - l);
    out(1, 1) = 2.f / (t - b);
    // Depth fills the 0..1 range of Direct3D: z = n gives 0 and z = f gives 1. n and f must
    // differ, as must opposite edges of the viewport.
    out(2, 2) = 1.f / (f - n);
    out(3, 0) = (l + r) / (l - r);
    out(3, 1) = (t + b) / (b - t);
    out(3, 2) = n / (n - f);
    out(3, 3) = 1.f;
}

// Takes the viewport as a rectangle on the near plane: at z = n, x = l gives -n, and dividing by w
// = n gives -1. The offset of an off-centre rectangle sits in row 2, not row 3, so that it grows
// with z and survives that division.
void DX9RenderSystem::makeProjectionFrustum(gx::mat4f& out, const Viewport& viewport, float n, float f)
{
    float l = viewport.begin.x;
    float t = viewport.begin.y;
    float r = viewport.end.x;
    float b = viewport.end.y;
    out = gx::mat4f();
    out(0, 0) = 2.f * n / (r - l);
    out(1, 1) = 2.f * n / (t - b);
    out(2, 0) = (l + r) / (l - r);
    out(2, 1) = (t + b) / (b - t);
    out(2, 2) = f / (f - n);
    out(2, 3) = 1.f;
    // With n = 1 and f = 101, out(2, 2) is 1.01 and this is -1.01: z = 1 gives 0, and z = 101
    // gives 101, which divided by w = 101 is 1.
    out(3, 2) = n * f / (n - f);
}

// Builds a symmetric frustum from a vertical field of view in radians and an aspect ratio of width
// to height. aspect must not be zero, and n and f must differ.
void DX9RenderSystem::makeProjectionPerspective(gx::mat4f& out, float fovY, float aspect, float n, float f)
{
    // For 90 degrees s is 1, so y = z reaches the top edge; with aspect 2 the x scale is 0.5, so x
    // = 2z reaches the right edge.
    float s = 1.f / std::tan(fovY * 0.5f);
    out = gx::mat4f();
    out(0, 0) = s / aspect;
    out(1, 1) = s;
    out(2, 2) = f / (f - n);
    out(2, 3) = 1.f;
    out(3, 2) = -n * f / (f - n);
}

// The viewport is ignored: makeProjectionOrthogonal and makeProjectionFrustum already work its
// position and size into the projection.
void DX9RenderSystem::makeViewMatrixFromViewport(gx::mat4f& out, const Viewport&)
{
    out = gx::mat4f::identity();
}

// Builds a left-handed view matrix, with z running from eye towards at. up must not be parallel to
// that direction, nor eye equal to at: a zero vector then passes through normalise unchanged and
// the matrix flattens the scene.
void DX9RenderSystem::makeViewMatrixLookAt(gx::mat4f& out, const gx::vec3f& eye, const gx::vec3f& at,
                                           const gx::vec3f& up)
{
    gx::vec3f z = normalise(at - eye);
    gx::vec3f x = normalise(gx::cross(up, z));
    gx::vec3f y = gx::cross(z, x);
    out = gx::mat4f();
    out(0, 0) = x.x;
    out(0, 1) = y.x;
    out(0, 2) = z.x;
    out(1, 0) = x.y;
    out(1, 1) = y.y;
    out(1, 2) = z.y;
    out(2, 0) = x.z;
    out(2, 1) = y.z;
    out(2, 2) = z.z;
    // Moves the eye to the origin, measured along the new axes. With eye (0, 0, -5), at (0, 0, 0)
    // and up (0, 1, 0), out(3, 2) is 5, so the looked-at point lies 5 units ahead.
    out(3, 0) = -gx::dot(x, eye);
    out(3, 1) = -gx::dot(y, eye);
    out(3, 2) = -gx::dot(z, eye);
    out(3, 3) = 1.f;
}

// Shared path of the projection, view and world setters. operation goes into the message for a
// missing device and failedName into the one for a failed call; setModelViewMatrix passes two
// different names.
void DX9RenderSystem::setTransform_(D3DTRANSFORMSTATETYPE state, const gx::mat4f& matrix,
                                    const char* operation, const char* failedName)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::%s device not created", operation);
        return;
    }
    D3DMATRIX m = toD3DMatrix(matrix);
    HRESULT hr = m_pD3DDevice->SetTransform(state, &m);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to %s (hr:%p)", failedName, hrPointer(hr));
    }
}

void DX9RenderSystem::setProjectionMatrix(const gx::mat4f& matrix)
{
    setTransform_(D3DTS_PROJECTION, matrix, "setProjectionMatrix", "setProjectionMatrix");
}

// Fills the D3DTS_VIEW slot. The device still applies D3DTS_WORLD first, so a matrix that already
// contains the model part needs an identity world matrix beside it.
void DX9RenderSystem::setModelViewMatrix(const gx::mat4f& matrix)
{
    setTransform_(D3DTS_VIEW, matrix, "setModelViewMatrix", "setViewMatrix");
}

void DX9RenderSystem::setWorldMatrix(const gx::mat4f& matrix)
{
    setTransform_(D3DTS_WORLD, matrix, "setWorldMatrix", "setWorldMatrix");
}

// A null matrix switches the coordinate transform of the stage off. Otherwise the transform is
// switched on and the matrix loaded, and a failure of the first step does not stop the second.
void DX9RenderSystem::setTextureMatrix(uint32_t stage, const gx::mat4f* matrix)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setTextureMatrix device not created");
        return;
    }
    if (!validStage_(stage, "setTextureMatrix"))
    {
        return;
    }
    if (matrix == nullptr)
    {
        HRESULT hr = m_pD3DDevice->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        if (FAILED(hr))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Error: DX9RenderSystem::setTextureMatrix failed to SetTextureStageState (hr:%p)",
             hrPointer(hr));
        }
        return;
    }
    HRESULT hr = m_pD3DDevice->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem::setTextureMatrix failed to SetTextureStageState (hr:%p)", hrPointer(hr));
    }
    D3DMATRIX m = toD3DMatrix(*matrix);
    // The texture transform slots have consecutive numbers, so stage 3 gives D3DTS_TEXTURE3;
    // validStage_ has kept the sum within the eight slots.
    hr = m_pD3DDevice->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &m);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem::setTextureMatrix failed to SetTransform (hr:%p)", hrPointer(hr));
    }
}

// --- states ----------------------------------------------------------------------------------------------

bool DX9RenderSystem::validStage_(uint32_t stage, const char* operation) const
{
    // Eight stages are remembered; a stage index beyond them is refused.
    if (stage >= 8)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::%s invalid stage %u", operation, stage);
        return false;
    }
    return true;
}

// A null image unbinds the stage. The stage check must come before m_textures is indexed, and the
// pointer is noted there before the device call, so it is recorded even if that call fails.
void DX9RenderSystem::setTexture(uint32_t stage, const RenderImagePtr& image)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setTexture device not created");
        return;
    }
    if (!validStage_(stage, "setTexture"))
    {
        return;
    }
    // The cast is unchecked, so the image has to be a DX9Texture.
    auto* texture = static_cast<DX9Texture*>(image.get());
    IDirect3DTexture9* d3dTexture = texture != nullptr ? texture->getDXTextureInterface() : nullptr;
    m_textures[stage] = d3dTexture;
    HRESULT hr = m_pD3DDevice->SetTexture(stage, d3dTexture);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)("Error: DX9RenderSystem failed to SetTexture (hr:%p)", hrPointer(hr));
    }
}

// U and V are separate sampler states: a failure of the first is logged and the second is still
// set.
void DX9RenderSystem::setTextureAddressing(uint32_t stage, ETextureAddressMode modeU,
                                           ETextureAddressMode modeV)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setTextureAddressing device not created");
        return;
    }
    if (!validStage_(stage, "setTextureAddressing"))
    {
        return;
    }
    HRESULT hr = m_pD3DDevice->SetSamplerState(stage, D3DSAMP_ADDRESSU, toD3DAddress(modeU));
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to setTextureAddressing (hr:%p)", hrPointer(hr));
    }
    hr = m_pD3DDevice->SetSamplerState(stage, D3DSAMP_ADDRESSV, toD3DAddress(modeV));
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to setTextureAddressing (hr:%p)", hrPointer(hr));
    }
}

// Expands to the body of a render-state setter, and its return leaves that setter. It opens no
// block of its own, so hr stays visible afterwards, as setAlphaCmpFunc needs, and one scope can
// use the macro only once. operation is joined to the text around it at compile time and must be a
// string literal.
#define DX9_RENDER_STATE(operation, state, value, message)                                                   \
    if (m_pD3DDevice == nullptr)                                                                             \
    {                                                                                                        \
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::" operation " device not created");                \
        return;                                                                                              \
    }                                                                                                        \
    HRESULT hr = m_pD3DDevice->SetRenderState(state, value);                                                 \
    if (FAILED(hr))                                                                                          \
    {                                                                                                        \
        LOGGER_ERROR(m_serviceProvider)(message, hrPointer(hr));                                             \
    }

void DX9RenderSystem::setTextureFactor(uint32_t colour)
{
    DX9_RENDER_STATE("setTextureFactor", D3DRS_TEXTUREFACTOR, colour,
                     "Error: DX9RenderSystem failed to setTextureFactor (hr:%p)");
}

// Has an effect only while blending is enabled. With BF_SOURCE_ALPHA here and
// BF_ONE_MINUS_SOURCE_ALPHA as destination, alpha 0.25 mixes a quarter of the new colour with
// three quarters of the old.
void DX9RenderSystem::setSrcBlendFactor(EBlendFactor factor)
{
    DX9_RENDER_STATE("setSrcBlendFactor", D3DRS_SRCBLEND, toD3DBlend(factor),
                     "Error: DX9RenderSystem failed to setBlendFactor (hr:%p)");
}

void DX9RenderSystem::setDstBlendFactor(EBlendFactor factor)
{
    DX9_RENDER_STATE("setDstBlendFactor", D3DRS_DESTBLEND, toD3DBlend(factor),
                     "Error: DX9RenderSystem failed to setBlendFactor (hr:%p)");
}

// The mode names the winding that is dropped; a mode other than the two tested draws both sides.
void DX9RenderSystem::setCullMode(ECullMode mode)
{
    D3DCULL cull = mode == CM_CULL_CLOCKWISE       ? D3DCULL_CW
                   : mode == CM_CULL_ANTICLOCKWISE ? D3DCULL_CCW
                                                   : D3DCULL_NONE;
    DX9_RENDER_STATE("setCullMode", D3DRS_CULLMODE, cull,
                     "Error: DX9RenderSystem failed to setCullMode (hr:%p)");
}

// With the test off Direct3D does not write depth either, whatever setDepthBufferWriteEnable has
// set.
void DX9RenderSystem::setDepthBufferTestEnable(bool enable)
{
    DX9_RENDER_STATE("setDepthBufferTestEnable", D3DRS_ZENABLE, enable ? D3DZB_TRUE : D3DZB_FALSE,
                     "Error: DX9RenderSystem failed to setDepthBufferTestEnable (hr:%p)");
}

void DX9RenderSystem::setDepthBufferWriteEnable(bool enable)
{
    DX9_RENDER_STATE("setDepthBufferWriteEnable", D3DRS_ZWRITEENABLE, enable ? TRUE : FALSE,
                     "Error: DX9RenderSystem failed to setDepthBufferWriteEnable (hr:%p)");
}

void DX9RenderSystem::setDepthBufferCmpFunc(ECompareFunction function)
{
    DX9_RENDER_STATE("setDepthBufferCmpFunc", D3DRS_ZFUNC, toD3DCmpFunc(function),
                     "Error: DX9RenderSystem failed to setDepthBufferCmpFunc (hr:%p)");
}

// A mode other than wireframe or solid draws just the vertices, as points.
void DX9RenderSystem::setFillMode(EFillMode mode)
{
    D3DFILLMODE fill = mode == FM_WIREFRAME ? D3DFILL_WIREFRAME
                       : mode == FM_SOLID   ? D3DFILL_SOLID
                                            : D3DFILL_POINT;
    DX9_RENDER_STATE("setFillMode", D3DRS_FILLMODE, fill,
                     "Error: DX9RenderSystem failed to setFillMode (hr:%p)");
}

void DX9RenderSystem::setColorBufferWriteEnable(bool r, bool g, bool b, bool a)
{
    // These are the D3DCOLORWRITEENABLE bits for red, green, blue and alpha: colour without alpha
    // gives 1 + 2 + 4 = 7.
    DWORD mask = (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u);
    DX9_RENDER_STATE("setColorBufferWriteEnable", D3DRS_COLORWRITEENABLE, mask,
                     "Error: DX9RenderSystem failed to setColorBufferWriteEnable (hr:%p)");
}

void DX9RenderSystem::setShadeType(EShadeType type)
{
    D3DSHADEMODE mode = type == SHT_GOURAUD ? D3DSHADE_GOURAUD
                        : type == SHT_PHONG ? D3DSHADE_PHONG
                                            : D3DSHADE_FLAT;
    DX9_RENDER_STATE("setShadeType", D3DRS_SHADEMODE, mode,
                     "Error: DX9RenderSystem failed to setShadeType (hr:%p)");
}

void DX9RenderSystem::setAlphaTestEnable(bool enable)
{
    DX9_RENDER_STATE("setAlphaTestEnable", D3DRS_ALPHATESTENABLE, enable ? TRUE : FALSE,
                     "Error: DX9RenderSystem failed to setAlphaTestEnable (hr:%p)");
}

void DX9RenderSystem::setAlphaBlendEnable(bool enable)
{
    DX9_RENDER_STATE("setAlphaBlendEnable", D3DRS_ALPHABLENDENABLE, enable ? TRUE : FALSE,
                     "Error: DX9RenderSystem failed to setAlphaBlendEnable (hr:%p)");
}

// A pixel is kept if its alpha compares true against reference on a 0..255 scale: CMPF_GREATER
// with 127 keeps 128 and up. It matters only while the alpha test is enabled.
void DX9RenderSystem::setAlphaCmpFunc(ECompareFunction function, uint8_t reference)
{
    DX9_RENDER_STATE("setAlphaCmpFunc", D3DRS_ALPHAFUNC, toD3DCmpFunc(function),
                     "Error: DX9RenderSystem failed to setAlphaCmpFunc (hr:%p)");
    // Reuses the hr declared by the macro; the reference is sent even if setting the function
    // failed.
    hr = m_pD3DDevice->SetRenderState(D3DRS_ALPHAREF, reference);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to setAlphaCmpFunc (hr:%p)", hrPointer(hr));
    }
}

void DX9RenderSystem::setLightingEnable(bool enable)
{
    DX9_RENDER_STATE("setLightingEnable", D3DRS_LIGHTING, enable ? TRUE : FALSE,
                     "Error: DX9RenderSystem failed to setLightingEnable (hr:%p)");
}

#undef DX9_RENDER_STATE

// Sets how the stage combines two colour arguments: TOP_MODULATE with TARG_TEXTURE and
// TARG_DIFFUSE multiplies the texel by the vertex colour. For TOP_SUBSTRACT the order matters, as
// the second argument is taken from the first.
void DX9RenderSystem::setTextureStageColorOp(uint32_t stage, ETextureOp operation, ETextureArgument argument1,
                                             ETextureArgument argument2)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setTextureStageColorOp device not created");
        return;
    }
    if (!validStage_(stage, "setTextureStageColorOp"))
    {
        return;
    }
    const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> states[3] = {
        {D3DTSS_COLOROP, toD3DTextureOp(operation)},
        {D3DTSS_COLORARG1, toD3DTextureArgument(argument1)},
        {D3DTSS_COLORARG2, toD3DTextureArgument(argument2)}};
    // The states are sent one by one, so after a failure the remaining ones are still applied.
    for (const auto& state : states)
    {
        HRESULT hr = m_pD3DDevice->SetTextureStageState(stage, state.first, state.second);
        if (FAILED(hr))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Error: DX9RenderSystem failed to setTextureStageColorOp (hr:%p)", hrPointer(hr));
        }
    }
}

// Alpha has its own operation and arguments in Direct3D, so this leaves what
// setTextureStageColorOp has set untouched.
void DX9RenderSystem::setTextureStageAlphaOp(uint32_t stage, ETextureOp operation, ETextureArgument argument1,
                                             ETextureArgument argument2)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setTextureStageAlphaOp device not created");
        return;
    }
    if (!validStage_(stage, "setTextureStageAlphaOp"))
    {
        return;
    }
    const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> states[3] = {
        {D3DTSS_ALPHAOP, toD3DTextureOp(operation)},
        {D3DTSS_ALPHAARG1, toD3DTextureArgument(argument1)},
        {D3DTSS_ALPHAARG2, toD3DTextureArgument(argument2)}};
    for (const auto& state : states)
    {
        HRESULT hr = m_pD3DDevice->SetTextureStageState(stage, state.first, state.second);
        if (FAILED(hr))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Error: DX9RenderSystem failed to setTextureStageAlphaOp (hr:%p)", hrPointer(hr));
        }
    }
}

// Chooses which texture coordinate set of the vertex the stage reads: index 0 on stage 1 lets that
// stage reuse the first set.
void DX9RenderSystem::setTextureStageTexCoordIndex(uint32_t stage, uint32_t index)
{
    if (m_pD3DDevice == nullptr)
    {
        return;
    }
    if (!validStage_(stage, "setTextureStageTexCoordIndex"))
    {
        return;
    }
    HRESULT hr = m_pD3DDevice->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, index);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to setTextureStageTexCoordIndex (hr:%p)", hrPointer(hr));
    }
}

// Minification, mipmap and magnification are separate sampler states; a filterType other than the
// first two sets magnification.
void DX9RenderSystem::setTextureStageFilter(uint32_t stage, ETextureFilterType filterType,
                                            ETextureFilter filter)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setTextureStageFilter device not created");
        return;
    }
    if (!validStage_(stage, "setTextureStageFilter"))
    {
        return;
    }
    D3DSAMPLERSTATETYPE state = filterType == TFT_MINIFICATION ? D3DSAMP_MINFILTER
                                : filterType == TFT_MIPMAP     ? D3DSAMP_MIPFILTER
                                                               : D3DSAMP_MAGFILTER;
    // Stays in force for a filter not listed below; on the mipmap state D3DTEXF_NONE turns
    // mipmapping off.
    D3DTEXTUREFILTERTYPE value = D3DTEXF_NONE;
    switch (filter)
    {
    case TF_POINT:
        value = D3DTEXF_POINT;
        break;
    case TF_LINEAR:
        value = D3DTEXF_LINEAR;
        break;
    case TF_ANISOTROPIC:
        value = D3DTEXF_ANISOTROPIC;
        break;
    case TF_FLATCUBIC:
        value = D3DTEXF_PYRAMIDALQUAD;
        break;
    case TF_GAUSSIANCUBIC:
        value = D3DTEXF_GAUSSIANQUAD;
        break;
    default:
        break;
    }
    HRESULT hr = m_pD3DDevice->SetSamplerState(stage, state, value);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to setTextureStageFilter (hr:%p)", hrPointer(hr));
    }
}
} // namespace Ostrel
