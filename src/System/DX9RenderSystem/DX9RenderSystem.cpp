#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Kernel/Logger.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <new>
#include <unistd.h>

namespace Ostrel
{
namespace
{
// An HRESULT for a "%p" field: its 32 bits, widened as an unsigned value to a pointer.
const void* hrPointer(HRESULT hr)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(hr)));
}

uintptr_t handleValue(HWND window)
{
    return reinterpret_cast<uintptr_t>(window);
}

void sleepMilliseconds(unsigned milliseconds)
{
    usleep(milliseconds * 1000u);
}

int formatPreference(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        return 5;
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_A1R5G5B5:
        return 3;
    case D3DFMT_X1R5G5B5:
        return 2;
    case D3DFMT_R5G6B5:
        return 1;
    default:
        return 0;
    }
}

const char* formatName(D3DFORMAT format)
{
    static const char* const Names[] = {"UNKNOWN", "R5G6B5", "X1R5G5B5", "A1R5G5B5", "X8R8G8B8", "A8R8G8B8"};
    return Names[formatPreference(format)];
}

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

D3DMATRIX toD3DMatrix(const gx::mat4f& matrix)
{
    D3DMATRIX out;
    std::memcpy(&out.m[0][0], matrix.buff(), sizeof(out.m));
    return out;
}

gx::vec3f normalise(const gx::vec3f& v)
{
    float l = gx::length(v);
    return l != 0.f ? v / l : v;
}
} // namespace

DX9RenderSystem::DX9RenderSystem() = default;

DX9RenderSystem::~DX9RenderSystem()
{
    m_currentRenderTarget.reset();
}

D3DFORMAT DX9RenderSystem::toD3DFormat(PixelFormat format)
{
    switch (format)
    {
    case PF_L8:
        return D3DFMT_L8;
    case PF_A8:
        return D3DFMT_A8;
    case PF_A4L4:
        return D3DFMT_A4L4;
    case PF_A8L8:
        return D3DFMT_A8L8;
    case PF_R5G6B5:
        return D3DFMT_R5G6B5;
    case PF_A4R4G4B4:
        return D3DFMT_A4R4G4B4;
    case PF_A1R5G5B5:
        return D3DFMT_A1R5G5B5;
    case PF_R8G8B8:
        return D3DFMT_R8G8B8;
    case PF_A8R8G8B8:
        return D3DFMT_A8R8G8B8;
    case PF_DXT1:
        return D3DFMT_DXT1;
    case PF_DXT2:
        return D3DFMT_DXT2;
    case PF_DXT3:
        return D3DFMT_DXT3;
    case PF_DXT4:
        return D3DFMT_DXT4;
    case PF_DXT5:
        return D3DFMT_DXT5;
    case PF_X8R8G8B8:
        return D3DFMT_X8R8G8B8;
    case PF_R3G3B2:
        return D3DFMT_R3G3B2;
    case PF_G16R16:
        return D3DFMT_G16R16;
    default:
        return D3DFMT_UNKNOWN;
    }
}

// --- start and end ---------------------------------------------------------------------------------------

bool DX9RenderSystem::initialize()
{
    // The Direct3D 9 layer is part of the program: its "d3d9.dll" is made known before it is looked up.
    D3D9RegisterSystemLibrary();
    m_hd3d9 = LoadLibraryA("d3d9.dll");
    if (m_hd3d9 == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Failed to load d3d9.dll");
        return false;
    }
    using Direct3DCreate9Function = IDirect3D9* (*)(UINT);
    auto create = reinterpret_cast<Direct3DCreate9Function>(
        reinterpret_cast<void*>(GetProcAddress(m_hd3d9, "Direct3DCreate9")));
    if (create == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Failed to get Direct3DCreate9 proc address");
        return false;
    }
    LOGGER_INFO(m_serviceProvider)("Initializing DX9RenderSystem...");

    m_pD3D = create(D3D_SDK_VERSION);
    if (m_pD3D == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Can't create D3D interface");
        return false;
    }

    D3DADAPTER_IDENTIFIER9 identifier{};
    UINT adapterCount = m_pD3D->GetAdapterCount();
    for (UINT adapter = 0; adapter < adapterCount; ++adapter)
    {
        if (SUCCEEDED(m_pD3D->GetAdapterIdentifier(adapter, 0, &identifier)) &&
            std::strstr(identifier.Description, "PerfHUD") != nullptr)
        {
            m_adapterToUse = adapter;
            m_deviceType = D3DDEVTYPE_REF;
            break;
        }
    }

    if (FAILED(m_pD3D->GetAdapterIdentifier(m_adapterToUse, 0, &identifier)))
    {
        LOGGER_ERROR(m_serviceProvider)("Can't determine adapter identifier");
        return false;
    }
    LOGGER_INFO(m_serviceProvider)("VendorId: %d", static_cast<int>(identifier.VendorId));
    LOGGER_INFO(m_serviceProvider)("DeviceId: %d", static_cast<int>(identifier.DeviceId));
    LOGGER_INFO(m_serviceProvider)("D3D Driver: %s", identifier.Driver);
    LOGGER_INFO(m_serviceProvider)("Description: %s", identifier.Description);
    DWORD high = static_cast<DWORD>(identifier.DriverVersion.HighPart);
    DWORD low = identifier.DriverVersion.LowPart;
    LOGGER_INFO(m_serviceProvider)
    ("Version: %d.%d.%d.%d", static_cast<int>(HIWORD(high)), static_cast<int>(LOWORD(high)),
     static_cast<int>(HIWORD(low)), static_cast<int>(LOWORD(low)));

    D3DDISPLAYMODE mode{};
    if (FAILED(m_pD3D->GetAdapterDisplayMode(m_adapterToUse, &mode)) || mode.Format == D3DFMT_UNKNOWN)
    {
        LOGGER_ERROR(m_serviceProvider)("Can't determine desktop video mode");
        return false;
    }
    std::memset(&m_d3dppW, 0, sizeof(m_d3dppW));
    m_d3dppW.BackBufferFormat = mode.Format;

    D3DFORMAT fullscreenFormat = D3DFMT_UNKNOWN;
    UINT modeCount = m_pD3D->GetAdapterModeCount(m_adapterToUse, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < modeCount; ++i)
    {
        D3DDISPLAYMODE candidate{};
        if (FAILED(m_pD3D->EnumAdapterModes(m_adapterToUse, D3DFMT_X8R8G8B8, i, &candidate)))
        {
            continue;
        }
        if (candidate.Width == mode.Width && candidate.Height == mode.Height &&
            formatPreference(candidate.Format) > formatPreference(fullscreenFormat))
        {
            fullscreenFormat = candidate.Format;
        }
    }
    if (fullscreenFormat == D3DFMT_UNKNOWN)
    {
        LOGGER_ERROR(m_serviceProvider)("Can't find appropriate full screen video mode");
        return false;
    }
    std::memset(&m_d3dppFS, 0, sizeof(m_d3dppFS));
    m_d3dppFS.BackBufferFormat = fullscreenFormat;

    m_pD3D->GetDeviceCaps(m_adapterToUse, m_deviceType, &m_caps);
    if ((m_caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)("Render don't support D3DPTEXTURECAPS_POW2");
    }

    if (!supportTextureFormat(PF_L8))
    {
        LOGGER_WARNING(m_serviceProvider)("Render don't support PF_L8");
    }
    m_supportA8 = supportTextureFormat(PF_A8);
    if (!m_supportA8)
    {
        LOGGER_ERROR(m_serviceProvider)("Render don't support PF_A8");
        return false;
    }
    m_supportR8G8B8 = supportTextureFormat(PF_R8G8B8);
    if (!m_supportR8G8B8)
    {
        LOGGER_WARNING(m_serviceProvider)("Render don't support PF_R8G8B8");
    }
    if (!supportTextureFormat(PF_DXT1))
    {
        LOGGER_ERROR(m_serviceProvider)("Render don't support PF_DXT1");
        return false;
    }
    return true;
}

void DX9RenderSystem::finalize()
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::release_ m_pD3DDevice is null");
    }
    else if (!releaseResources_())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::release_ invalid release resource");
    }
    else
    {
        m_pD3DDevice->Release();
        m_pD3DDevice = nullptr;
    }
    if (m_pD3DDevice == nullptr && m_pD3D != nullptr)
    {
        m_pD3D->Release();
        m_pD3D = nullptr;
    }
    if (m_hd3d9 != nullptr)
    {
        FreeLibrary(m_hd3d9);
        m_hd3d9 = nullptr;
    }
}

void DX9RenderSystem::setRenderSystemListener(RenderSystemListener* listener)
{
    m_listener = listener;
}

bool DX9RenderSystem::supportTextureFormat(PixelFormat format)
{
    if (m_pD3D == nullptr)
    {
        return false;
    }
    D3DFORMAT d3dFormat = toD3DFormat(format);
    return m_pD3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_d3dppW.BackBufferFormat, 0,
                                     D3DRTYPE_TEXTURE, d3dFormat) == D3D_OK;
}

bool DX9RenderSystem::createRenderWindow(const Resolution& resolution, int, bool fullscreen, HWND window,
                                         bool waitForVSync, int, int)
{
    if (m_pD3D == nullptr)
    {
        return false;
    }
    m_windowResolution = resolution;
    m_fullscreen = fullscreen;
    m_waitForVSync = waitForVSync;

    m_d3dppW.BackBufferWidth = resolution.getWidth();
    m_d3dppW.BackBufferHeight = resolution.getHeight();
    m_d3dppW.BackBufferCount = 1;
    m_d3dppW.MultiSampleType = D3DMULTISAMPLE_NONE;
    m_d3dppW.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_d3dppW.hDeviceWindow = window;
    m_d3dppW.Windowed = TRUE;
    m_d3dppW.EnableAutoDepthStencil = FALSE;
    m_d3dppW.FullScreen_RefreshRateInHz = 0;
    m_d3dppW.PresentationInterval = waitForVSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    D3DDISPLAYMODE mode{};
    if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::createRenderWindow Can't determine desktop video mode");
        return false;
    }
    m_d3dppW.BackBufferFormat = mode.Format;

    D3DFORMAT fullscreenFormat = m_d3dppFS.BackBufferFormat;
    m_d3dppFS = m_d3dppW;
    m_d3dppFS.Windowed = FALSE;
    m_d3dppFS.BackBufferFormat = fullscreenFormat;

    m_d3dpp = fullscreen ? &m_d3dppFS : &m_d3dppW;

    const DWORD attempts[4] = {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                               D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                               D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE};
    HRESULT hr = D3D_OK;
    for (int attempt = 0; attempt != 4; ++attempt)
    {
        if (attempt != 0)
        {
            sleepMilliseconds(100);
        }
        D3DPRESENT_PARAMETERS parameters = *m_d3dpp;
        hr = m_pD3D->CreateDevice(m_adapterToUse, m_deviceType, window, attempts[attempt], &parameters,
                                  &m_pD3DDevice);
        if (SUCCEEDED(hr))
        {
            break;
        }
    }
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::createRenderWindow Can't create D3D device (hr:%u, hwnd:%" PRIuPTR ")",
         static_cast<unsigned>(hr), handleValue(window));
        return false;
    }

    LOGGER_INFO(m_serviceProvider)
    ("Mode: %d x %d x %s\n", static_cast<int>(resolution.getWidth()),
     static_cast<int>(resolution.getHeight()), formatName(m_d3dpp->BackBufferFormat));

    if (!initLost_())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::createRenderWindow invalid init lost");
        return false;
    }
    LOGGER_WARNING(m_serviceProvider)("DX9RenderSystem initalized successfully!");
    return true;
}

// --- device loss and reset -------------------------------------------------------------------------------

bool DX9RenderSystem::initLost_()
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::initLost_ device not created");
        return false;
    }
    HRESULT hr = m_pD3DDevice->GetRenderTarget(0, &m_screenSurface);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem::init_lost_ failed to GetRenderTarget (hr:%p)", hrPointer(hr));
    }
    if (!recreateBuffers_(m_vertexBuffers) || !recreateBuffers_(m_indexBuffers))
    {
        return false;
    }
    if ((m_caps.AlphaCmpCaps & D3DPCMPCAPS_GREATEREQUAL) != 0)
    {
        m_pD3DDevice->SetRenderState(D3DRS_ALPHAREF, 0x01);
        m_pD3DDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    return true;
}

bool DX9RenderSystem::releaseResources_()
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::restore_ m_pD3DDevice is null");
        return false;
    }
    // A render target still set would keep its texture (a default-pool resource) alive through the reset:
    // the back buffer goes back first and the target is dropped.
    if (m_currentRenderTarget != nullptr)
    {
        if (m_screenSurface != nullptr)
        {
            HRESULT hr = m_pD3DDevice->SetRenderTarget(0, m_screenSurface);
            if (FAILED(hr))
            {
                LOGGER_ERROR(m_serviceProvider)
                ("Gfx_BeginScene: Can't set render target %ld", static_cast<long>(hr));
            }
        }
        m_currentRenderTarget.reset();
    }
    if (m_screenSurface != nullptr)
    {
        m_screenSurface->Release();
        m_screenSurface = nullptr;
    }
    if (m_indexBuffers.current != 0)
    {
        m_indexBuffers.current = 0;
        HRESULT hr = m_pD3DDevice->SetIndices(nullptr);
        if (FAILED(hr))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Error: DX9RenderSystem::restore failed to SetIndices (hr:%p)", hrPointer(hr));
        }
    }
    if (m_vertexBuffers.current != 0)
    {
        m_vertexBuffers.current = 0;
        HRESULT hr = m_pD3DDevice->SetStreamSource(0, nullptr, 0, 0);
        if (FAILED(hr))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Error: DX9RenderSystem::restore failed to SetStreamSource (hr:%p)", hrPointer(hr));
            return false;
        }
    }
    releaseDeviceBuffers_(m_vertexBuffers);
    releaseDeviceBuffers_(m_indexBuffers);
    DWORD stages = std::min<DWORD>(m_caps.MaxSimultaneousTextures, 8);
    for (DWORD stage = 0; stage < stages; ++stage)
    {
        m_pD3DDevice->SetTexture(stage, nullptr);
        m_textures[stage] = nullptr;
    }
    if (m_listener != nullptr)
    {
        m_listener->onRenderSystemDeviceLost();
    }
    return true;
}

bool DX9RenderSystem::restore_()
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::restore_ m_pD3DDevice is null");
        return false;
    }
    if (!releaseResources_())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::restore_ release resources");
        return false;
    }
    D3DPRESENT_PARAMETERS parameters = *m_d3dpp;
    HRESULT hr = m_pD3DDevice->Reset(&parameters);
    if (hr == D3DERR_DEVICELOST)
    {
        return false;
    }
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem::restore failed to reset device (hr:%p)", hrPointer(hr));
        return false;
    }
    if (!initLost_())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::restore_ invalid init lost");
        return false;
    }
    if (m_listener != nullptr && !m_listener->onRenderSystemDeviceRestored())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::restore_ invalid onRenderSystemDeviceRestored");
        return false;
    }
    return true;
}

bool DX9RenderSystem::resetDevice_()
{
    if (m_d3dpp == &m_d3dppW || m_d3dpp == nullptr)
    {
        D3DDISPLAYMODE mode{};
        if (m_pD3D == nullptr || FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
        {
            LOGGER_ERROR(m_serviceProvider)("Can't determine desktop video mode");
            return false;
        }
        m_d3dppW.BackBufferFormat = mode.Format;
    }
    if (!restore_())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::resetDevice_: restore failed");
        return false;
    }
    return true;
}

void DX9RenderSystem::changeWindowMode(const Resolution& resolution, bool fullscreen)
{
    m_windowResolution = resolution;
    m_fullscreen = fullscreen;
    m_d3dpp = fullscreen ? &m_d3dppFS : &m_d3dppW;
    m_d3dpp->BackBufferWidth = resolution.getWidth();
    m_d3dpp->BackBufferHeight = resolution.getHeight();
    if (!resetDevice_())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::changeWindowMode: Graphics change mode failed");
    }
}

void DX9RenderSystem::setVSync(bool vsync)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setVSync device not created");
        return;
    }
    m_waitForVSync = vsync;
    UINT interval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    m_d3dppW.PresentationInterval = interval;
    m_d3dppFS.PresentationInterval = interval;
    if (!resetDevice_())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setVSync: Graphics change mode failed");
    }
}

// --- frame -----------------------------------------------------------------------------------------------

bool DX9RenderSystem::beginScene()
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::beginScene device not created");
        return false;
    }
    HRESULT hr = m_pD3DDevice->TestCooperativeLevel();
    if (hr == D3DERR_DEVICENOTRESET)
    {
        LOGGER_WARNING(m_serviceProvider)("DX9RenderSystem::beginScene: D3DERR_DEVICENOTRESET");
        if (!resetDevice_())
        {
            sleepMilliseconds(50);
            return false;
        }
    }
    else if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::beginScene: invalid TestCooperativeLevel %d", static_cast<int>(hr));
        if (!releaseResources_())
        {
            LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::restore_ release resources");
        }
        return false;
    }

    float width = static_cast<float>(m_windowResolution.getWidth());
    float height = static_cast<float>(m_windowResolution.getHeight());
    if (std::fabs(m_viewport.begin.x) >= 0.00001f || std::fabs(m_viewport.begin.y) >= 0.00001f ||
        std::fabs(m_viewport.end.x - width) >= 0.00001f || std::fabs(m_viewport.end.y - height) >= 0.00001f)
    {
        // The borders outside a smaller viewport are black.
        Viewport current = m_viewport;
        setViewport(Viewport(0.f, 0.f, width, height));
        clear(0);
        setViewport(current);
    }

    if (FAILED(m_pD3DDevice->BeginScene()))
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::beginScene: invalid d3d begin scene");
        return false;
    }
    return true;
}

void DX9RenderSystem::endScene()
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::endScene device not created");
        return;
    }
    HRESULT hr = m_pD3DDevice->EndScene();
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)("Error: DX9RenderSystem failed to EndScene (hr:%p)", hrPointer(hr));
    }
}

void DX9RenderSystem::swapBuffers()
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::swapBuffers device not created");
        return;
    }
    HRESULT cooperation = m_pD3DDevice->TestCooperativeLevel();
    if (cooperation == D3DERR_DEVICELOST || cooperation == D3DERR_DEVICENOTRESET)
    {
        return;
    }
    HRESULT hr = m_pD3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
    if (hr == D3DERR_DEVICELOST)
    {
        releaseResources_();
    }
    else if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)("Error: D3D8 failed to swap buffers");
    }
}

void DX9RenderSystem::clear(uint32_t colour)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::clear_ device not created");
        return;
    }
    HRESULT hr = m_pD3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 0.f, 0);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem::clear failed to Clear (hr:%p)", hrPointer(hr));
    }
}

void DX9RenderSystem::clearFrameBuffer(uint32_t types, uint32_t colour, float depth, uint32_t stencil)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::clearFrameBuffer device not created");
        return;
    }
    HRESULT hr = m_pD3DDevice->Clear(0, nullptr, types & 7, colour, depth, stencil & 0xFFFF);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to clearFrameBuffer (hr:%p)", hrPointer(hr));
    }
}

void DX9RenderSystem::setViewport(const Viewport& viewport)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setViewport device not created");
        return;
    }
    m_viewport = viewport;
    int x = static_cast<int>(std::floor(viewport.begin.x + 0.5f));
    int y = static_cast<int>(std::floor(viewport.begin.y + 0.5f));
    int w = static_cast<int>(std::floor(viewport.getWidth() + 0.5f));
    int h = static_cast<int>(std::floor(viewport.getHeight() + 0.5f));
    int width = static_cast<int>(m_windowResolution.getWidth());
    int height = static_cast<int>(m_windowResolution.getHeight());

    D3DVIEWPORT9 vp{};
    vp.MinZ = -1000.f;
    vp.MaxZ = 1000.f;
    if (static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(height) && x + w != 0 && y + h != 0)
    {
        if (x + w > width)
        {
            w = width - x;
        }
        if (y + h > height)
        {
            h = height - y;
        }
        vp.X = static_cast<DWORD>(x);
        vp.Y = static_cast<DWORD>(y);
        vp.Width = static_cast<DWORD>(std::max(0, w));
        vp.Height = static_cast<DWORD>(std::max(0, h));
        if (FAILED(m_pD3DDevice->SetViewport(&vp)))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("DX9RenderSystem::setRenderViewport: failed viewport (%d, %d, %d, %d)", x, y, x + w, y + h);
        }
        return;
    }
    LOGGER_INFO(m_serviceProvider)
    ("DX9RenderSystem::setViewport set zero Viewport (%d, %d, %d, %d)", x, y, x + w, y + h);
    if (FAILED(m_pD3DDevice->SetViewport(&vp)))
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setRenderViewport: failed viewport (zero)");
    }
}

// --- matrices --------------------------------------------------------------------------------------------

void DX9RenderSystem::makeProjectionOrthogonal(gx::mat4f& out, const Viewport& viewport, float n, float f)
{
    float l = viewport.begin.x;
    float t = viewport.begin.y;
    float r = viewport.end.x;
    float b = viewport.end.y;
    out = gx::mat4f();
    out(0, 0) = 2.f / (r - l);
    out(1, 1) = 2.f / (t - b);
    out(2, 2) = 1.f / (f - n);
    out(3, 0) = (l + r) / (l - r);
    out(3, 1) = (t + b) / (b - t);
    out(3, 2) = n / (n - f);
    out(3, 3) = 1.f;
}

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
    out(3, 2) = n * f / (n - f);
}

void DX9RenderSystem::makeProjectionPerspective(gx::mat4f& out, float fovY, float aspect, float n, float f)
{
    float s = 1.f / std::tan(fovY * 0.5f);
    out = gx::mat4f();
    out(0, 0) = s / aspect;
    out(1, 1) = s;
    out(2, 2) = f / (f - n);
    out(2, 3) = 1.f;
    out(3, 2) = -n * f / (f - n);
}

void DX9RenderSystem::makeViewMatrixFromViewport(gx::mat4f& out, const Viewport&)
{
    out = gx::mat4f::identity();
}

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
    out(3, 0) = -gx::dot(x, eye);
    out(3, 1) = -gx::dot(y, eye);
    out(3, 2) = -gx::dot(z, eye);
    out(3, 3) = 1.f;
}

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

void DX9RenderSystem::setModelViewMatrix(const gx::mat4f& matrix)
{
    setTransform_(D3DTS_VIEW, matrix, "setModelViewMatrix", "setViewMatrix");
}

void DX9RenderSystem::setWorldMatrix(const gx::mat4f& matrix)
{
    setTransform_(D3DTS_WORLD, matrix, "setWorldMatrix", "setWorldMatrix");
}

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
    hr = m_pD3DDevice->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &m);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem::setTextureMatrix failed to SetTransform (hr:%p)", hrPointer(hr));
    }
}

// --- screenshot ------------------------------------------------------------------------------------------

void DX9RenderSystem::screenshot(const RenderImagePtr& image, const gx::vec4f* rect)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::screenshot device not created");
        return;
    }
    auto* texture = static_cast<DX9Texture*>(image.get());
    if (texture == nullptr || texture->getDXTextureInterface() == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::screenshot invalid image");
        return;
    }
    long width = static_cast<long>(m_windowResolution.getWidth());
    long height = static_cast<long>(m_windowResolution.getHeight());
    RECT source{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (rect != nullptr)
    {
        source.left = static_cast<LONG>(std::max(0.f, rect->x));
        source.top = static_cast<LONG>(std::max(0.f, rect->y));
        source.right = static_cast<LONG>(std::min(rect->z, static_cast<float>(width)));
        source.bottom = static_cast<LONG>(std::min(rect->w, static_cast<float>(height)));
    }
    // An empty or inverted rectangle (or one outside the back buffer) copies nothing.
    if (source.right <= source.left || source.bottom <= source.top)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::screenshot invalid rect (%d, %d, %d, %d)", static_cast<int>(source.left),
         static_cast<int>(source.top), static_cast<int>(source.right), static_cast<int>(source.bottom));
        return;
    }

    IDirect3DSurface9* renderTarget = nullptr;
    if (FAILED(m_pD3DDevice->GetRenderTarget(0, &renderTarget)) || renderTarget == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to GetRenderTarget");
        return;
    }
    D3DSURFACE_DESC targetDesc{};
    renderTarget->GetDesc(&targetDesc);
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(m_pD3DDevice->CreateOffscreenPlainSurface(
            targetDesc.Width, targetDesc.Height, targetDesc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr)))
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to CreateImageSurface");
        renderTarget->Release();
        return;
    }
    if (FAILED(m_pD3DDevice->GetRenderTargetData(renderTarget, copy)))
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to CopyRects");
        copy->Release();
        renderTarget->Release();
        return;
    }
    // The source rectangle never reaches past the surface that holds the copy.
    source.right = std::min<LONG>(source.right, static_cast<LONG>(targetDesc.Width));
    source.bottom = std::min<LONG>(source.bottom, static_cast<LONG>(targetDesc.Height));

    IDirect3DTexture9* d3dTexture = texture->getDXTextureInterface();
    D3DSURFACE_DESC imageDesc{};
    IDirect3DSurface9* level = nullptr;
    if (source.right <= source.left || source.bottom <= source.top ||
        FAILED(d3dTexture->GetLevelDesc(0, &imageDesc)) || FAILED(d3dTexture->GetSurfaceLevel(0, &level)))
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to GetSurfaceLevel");
        copy->Release();
        renderTarget->Release();
        return;
    }
    RECT destination{0, 0, std::min<LONG>(source.right - source.left, static_cast<LONG>(imageDesc.Width)),
                     std::min<LONG>(source.bottom - source.top, static_cast<LONG>(imageDesc.Height))};
    if (FAILED(loadSurfaceFromSurface_(level, &destination, copy, &source)))
    {
        LOGGER_ERROR(m_serviceProvider)("D3D Error: failed to loadSurfaceFromSurface_");
    }
    level->Release();
    copy->Release();
    renderTarget->Release();
}

HRESULT DX9RenderSystem::loadSurfaceFromSurface_(IDirect3DSurface9* destination, const RECT* destinationRect,
                                                 IDirect3DSurface9* source, const RECT* sourceRect)
{
    D3DSURFACE_DESC destinationDesc{};
    D3DSURFACE_DESC sourceDesc{};
    HRESULT hr = destination->GetDesc(&destinationDesc);
    if (FAILED(hr))
    {
        return hr;
    }
    hr = source->GetDesc(&sourceDesc);
    if (FAILED(hr))
    {
        return hr;
    }
    // Only 32-bit destinations are written; a 16-bit source is widened below.
    if (destinationDesc.Format != D3DFMT_A8R8G8B8 && destinationDesc.Format != D3DFMT_X8R8G8B8)
    {
        return D3DERR_INVALIDCALL;
    }
    RECT destinationArea = destinationRect != nullptr ? *destinationRect
                                                      : RECT{0, 0, static_cast<LONG>(destinationDesc.Width),
                                                             static_cast<LONG>(destinationDesc.Height)};
    RECT sourceArea = sourceRect != nullptr ? *sourceRect
                                            : RECT{0, 0, static_cast<LONG>(sourceDesc.Width),
                                                   static_cast<LONG>(sourceDesc.Height)};
    D3DLOCKED_RECT destinationLock{};
    hr = destination->LockRect(&destinationLock, &destinationArea, D3DLOCK_DISCARD);
    if (FAILED(hr))
    {
        return hr;
    }
    D3DLOCKED_RECT sourceLock{};
    hr = source->LockRect(&sourceLock, &sourceArea, D3DLOCK_READONLY);
    if (FAILED(hr))
    {
        destination->UnlockRect();
        return hr;
    }
    int destinationWidth = destinationArea.right - destinationArea.left;
    int destinationHeight = destinationArea.bottom - destinationArea.top;
    int sourceWidth = sourceArea.right - sourceArea.left;
    int sourceHeight = sourceArea.bottom - sourceArea.top;
    bool sixteenBit = sourceDesc.Format == D3DFMT_R5G6B5;
    auto* destinationBits = static_cast<uint8_t*>(destinationLock.pBits);
    const auto* sourceBits = static_cast<const uint8_t*>(sourceLock.pBits);

    if (destinationWidth == sourceWidth && destinationHeight == sourceHeight)
    {
        for (int row = 0; row != destinationHeight; ++row)
        {
            auto* out = reinterpret_cast<uint32_t*>(destinationBits +
                                                    static_cast<size_t>(row) * destinationLock.Pitch);
            const uint8_t* in = sourceBits + static_cast<size_t>(row) * sourceLock.Pitch;
            if (sixteenBit)
            {
                for (int x = 0; x != destinationWidth; ++x)
                {
                    uint16_t p = 0;
                    std::memcpy(&p, in + x * 2, 2);
                    out[x] = 0xFF000000u | (static_cast<uint32_t>(p & 0xF800) << 8) |
                             (static_cast<uint32_t>(p & 0x07E0) << 5) |
                             (static_cast<uint32_t>(p & 0x001F) << 3);
                }
            }
            else
            {
                std::memcpy(out, in, static_cast<size_t>(destinationWidth) * 4);
            }
        }
    }
    else if (!sixteenBit)
    {
        // Bilinear resampling, in fixed point with 16 fractional bits for the steps.
        int64_t stepX = (static_cast<int64_t>(sourceWidth) << 16) / destinationWidth;
        int64_t stepY = (static_cast<int64_t>(sourceHeight) << 16) / destinationHeight;
        for (int j = 0; j != destinationHeight; ++j)
        {
            int64_t sy = ((2 * j + 1) * stepY) / 2 - (1 << 15);
            int y0 = sy < 0 ? 0 : static_cast<int>(sy >> 16);
            uint32_t fy = sy < 0 ? 0 : static_cast<uint32_t>((sy & 0xFFFF) >> 4);
            int y1 = std::min(y0 + 1, sourceHeight - 1);
            auto* out =
                reinterpret_cast<uint32_t*>(destinationBits + static_cast<size_t>(j) * destinationLock.Pitch);
            const uint8_t* row0 = sourceBits + static_cast<size_t>(y0) * sourceLock.Pitch;
            const uint8_t* row1 = sourceBits + static_cast<size_t>(y1) * sourceLock.Pitch;
            for (int i = 0; i != destinationWidth; ++i)
            {
                int64_t sx = ((2 * i + 1) * stepX) / 2 - (1 << 15);
                int x0 = sx < 0 ? 0 : static_cast<int>(sx >> 16);
                uint32_t fx = sx < 0 ? 0 : static_cast<uint32_t>((sx & 0xFFFF) >> 4);
                int x1 = std::min(x0 + 1, sourceWidth - 1);
                uint64_t w00 = static_cast<uint64_t>(4096 - fx) * (4096 - fy);
                uint64_t w10 = static_cast<uint64_t>(fx) * (4096 - fy);
                uint64_t w01 = static_cast<uint64_t>(4096 - fx) * fy;
                uint64_t w11 = static_cast<uint64_t>(fx) * fy;
                uint32_t pixel = 0;
                for (int c = 0; c != 4; ++c)
                {
                    uint64_t sum = w00 * row0[x0 * 4 + c] + w10 * row0[x1 * 4 + c] + w01 * row1[x0 * 4 + c] +
                                   w11 * row1[x1 * 4 + c];
                    pixel |= static_cast<uint32_t>(((sum + (1u << 23)) >> 24) & 0xFF) << (8 * c);
                }
                out[i] = pixel;
            }
        }
    }
    source->UnlockRect();
    destination->UnlockRect();
    return D3D_OK;
}

// --- buffers ---------------------------------------------------------------------------------------------

// The words of a buffer kind in its operations' names ("VertexBuffer" for createVertexBuffer...) and in
// its log texts. `lockFailed` and `unlockFailed` take the handle and the HRESULT (as ints), `setFailed` the
// HRESULT as a pointer.
struct DX9RenderSystem::BufferKind
{
    const char* name;
    const char* shortName;
    const char* lockFailed;
    const char* unlockFailed;
    const char* setFailed;
};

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
    return device->CreateVertexBuffer(length, usage, format, pool, out, nullptr);
}

HRESULT createDeviceBuffer(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD format, D3DPOOL pool,
                           IDirect3DIndexBuffer9** out)
{
    return device->CreateIndexBuffer(length, usage, static_cast<D3DFORMAT>(format), pool, out, nullptr);
}

HRESULT bindDeviceBuffer(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer, uint32_t stride)
{
    return device->SetStreamSource(0, buffer, 0, stride);
}

HRESULT bindDeviceBuffer(IDirect3DDevice9* device, IDirect3DIndexBuffer9* buffer, uint32_t)
{
    return device->SetIndices(buffer);
}

template <class TRecord> auto findRecord(std::vector<TRecord>& records, uint32_t handle)
{
    return std::lower_bound(records.begin(), records.end(), handle,
                            [](const TRecord& r, uint32_t h) { return r.handle < h; });
}

template <class TRecord> TRecord* findBuffer(std::vector<TRecord>& records, uint32_t handle)
{
    auto it = findRecord(records, handle);
    return it != records.end() && it->handle == handle ? &*it : nullptr;
}
} // namespace

template <class TBuffer>
uint32_t DX9RenderSystem::createBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint64_t length,
                                        uint32_t stride, DWORD format, bool dynamic)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::create%s device not created", kind.name);
        return 0;
    }
    if (length > 0xFFFFFFFFu)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::create%s created failed %d", kind.name, static_cast<int>(D3DERR_INVALIDCALL));
        return 0;
    }
    DWORD usage = dynamic ? (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY) : D3DUSAGE_WRITEONLY;
    TBuffer* buffer = nullptr;
    HRESULT hr =
        createDeviceBuffer(m_pD3DDevice, static_cast<UINT>(length), usage, format, D3DPOOL_DEFAULT, &buffer);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::create%s created failed %d", kind.name, static_cast<int>(hr));
        return 0;
    }
    uint32_t handle = ++table.handleCounter;
    table.records.push_back(BufferRecord<TBuffer>{handle, static_cast<uint32_t>(length), stride, usage,
                                                  format, D3DPOOL_DEFAULT, buffer});
    return handle;
}

template <class TBuffer>
void DX9RenderSystem::releaseBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle)
{
    auto it = findRecord(table.records, handle);
    if (it == table.records.end() || it->handle != handle)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::release%s not found %s handle %d", kind.name, kind.shortName,
         static_cast<int>(handle));
        return;
    }
    if (it->buffer != nullptr)
    {
        it->buffer->Release();
    }
    table.records.erase(it);
}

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
    if (end > record->length)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::lock%s %d lock %d size %d", kind.name, static_cast<int>(handle),
         static_cast<int>(end), static_cast<int>(record->length));
        return nullptr;
    }
    if (record->buffer == nullptr)
    {
        return nullptr;
    }
    void* data = nullptr;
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

template <class TBuffer>
void DX9RenderSystem::setBuffer_(BufferTable<TBuffer>& table, const BufferKind& kind, uint32_t handle)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::set%s device not created", kind.name);
        return;
    }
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
    table.current = handle;
}

// Creates the device objects of every buffer again, with the arguments they were first created with.
template <class TBuffer> bool DX9RenderSystem::recreateBuffers_(BufferTable<TBuffer>& table)
{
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
            record.buffer = nullptr;
        }
    }
}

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
    HRESULT hr = m_pD3DDevice->SetFVF(declaration);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to setVertexDeclaration (hr:%p)", hrPointer(hr));
    }
}

namespace
{
class DX9FragmentShader final : public RenderFragmentShaderInterface
{
public:
    explicit DX9FragmentShader(IDirect3DPixelShader9* shader) : m_shader(shader) {}
    ~DX9FragmentShader() override
    {
        if (m_shader != nullptr)
        {
            m_shader->Release();
        }
    }
    IDirect3DPixelShader9* shader() const { return m_shader; }

private:
    IDirect3DPixelShader9* m_shader;
};
} // namespace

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
    HRESULT hr = m_pD3DDevice->SetPixelShader(wrapped != nullptr ? wrapped->shader() : nullptr);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to setFragmentShader (hr:%p)", hrPointer(hr));
    }
}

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
        count = indexCount / 2;
        break;
    case PT_LINESTRIP:
        d3dType = D3DPT_LINESTRIP;
        count = indexCount - 1;
        break;
    case PT_TRIANGLELIST:
        d3dType = D3DPT_TRIANGLELIST;
        count = indexCount / 3;
        break;
    case PT_TRIANGLESTRIP:
        d3dType = D3DPT_TRIANGLESTRIP;
        count = indexCount - 2;
        break;
    case PT_TRIANGLEFAN:
        d3dType = D3DPT_TRIANGLEFAN;
        count = indexCount - 2;
        break;
    default:
        break;
    }
    HRESULT hr = m_pD3DDevice->DrawIndexedPrimitive(d3dType, baseVertexIndex, minIndex, vertexCount,
                                                    startIndex, count);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Error: DX9RenderSystem failed to DrawIndexedPrimitive (hr:%p)", hrPointer(hr));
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
    auto* texture = static_cast<DX9Texture*>(image.get());
    IDirect3DTexture9* d3dTexture = texture != nullptr ? texture->getDXTextureInterface() : nullptr;
    m_textures[stage] = d3dTexture;
    HRESULT hr = m_pD3DDevice->SetTexture(stage, d3dTexture);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)("Error: DX9RenderSystem failed to SetTexture (hr:%p)", hrPointer(hr));
    }
}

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

void DX9RenderSystem::setCullMode(ECullMode mode)
{
    D3DCULL cull = mode == CM_CULL_CLOCKWISE       ? D3DCULL_CW
                   : mode == CM_CULL_ANTICLOCKWISE ? D3DCULL_CCW
                                                   : D3DCULL_NONE;
    DX9_RENDER_STATE("setCullMode", D3DRS_CULLMODE, cull,
                     "Error: DX9RenderSystem failed to setCullMode (hr:%p)");
}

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

void DX9RenderSystem::setAlphaCmpFunc(ECompareFunction function, uint8_t reference)
{
    DX9_RENDER_STATE("setAlphaCmpFunc", D3DRS_ALPHAFUNC, toD3DCmpFunc(function),
                     "Error: DX9RenderSystem failed to setAlphaCmpFunc (hr:%p)");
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

// --- images ----------------------------------------------------------------------------------------------

PixelFormat DX9RenderSystem::choosePixelFormat_(uint32_t& channels, PixelFormat format) const
{
    if (format != PF_UNKNOWN)
    {
        return format;
    }
    switch (channels)
    {
    case 1:
        return PF_A8;
    case 3:
        if (m_supportR8G8B8)
        {
            return PF_R8G8B8;
        }
        channels = 4;
        return PF_X8R8G8B8;
    case 4:
        return PF_A8R8G8B8;
    default:
        return PF_UNKNOWN;
    }
}

HRESULT DX9RenderSystem::d3dCreateTexture_(uint32_t width, uint32_t height, uint32_t levels, DWORD usage,
                                           PixelFormat format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::d3dCreateTexture_ device not created");
        return D3DERR_INVALIDCALL;
    }
    return m_pD3DDevice->CreateTexture(width, height, levels, usage, toD3DFormat(format), pool, texture,
                                       nullptr);
}

RenderImagePtr DX9RenderSystem::createImage(uint32_t width, uint32_t height, uint32_t channels,
                                            PixelFormat format)
{
    PixelFormat chosen = choosePixelFormat_(channels, format);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = d3dCreateTexture_(width, height, 1, 0, chosen, D3DPOOL_MANAGED, &texture);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem.createImage: can't create texture %dx%d %d (hr:%d)", static_cast<int>(width),
         static_cast<int>(height), static_cast<int>(chosen), static_cast<int>(hr));
        return nullptr;
    }
    return makeImage_(texture, channels, chosen, "createImage");
}

RenderImagePtr DX9RenderSystem::createDynamicImage(uint32_t width, uint32_t height, uint32_t channels,
                                                   PixelFormat format)
{
    PixelFormat chosen = choosePixelFormat_(channels, format);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = d3dCreateTexture_(width, height, 1, 0, chosen, D3DPOOL_MANAGED, &texture);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem.createDynamicImage: can't create texture %dx%d %d (hr:%p)", static_cast<int>(width),
         static_cast<int>(height), static_cast<int>(chosen), hrPointer(hr));
        return nullptr;
    }
    return makeImage_(texture, channels, chosen, "createDynamicImage");
}

RenderImagePtr DX9RenderSystem::makeImage_(IDirect3DTexture9* texture, uint32_t channels, PixelFormat format,
                                           const char* operation)
{
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    auto* image = static_cast<DX9Texture*>(m_factoryDX9Texture.createObject());
    image->initialize(texture, desc.Width, desc.Height, channels, format);
    LOGGER_INFO(m_serviceProvider)
    ("DX9RenderSystem.%s: texture created %dx%d %d:%d", operation, static_cast<int>(desc.Width),
     static_cast<int>(desc.Height), static_cast<int>(desc.Format), static_cast<int>(channels));
    return RenderImagePtr(image);
}

RenderImagePtr DX9RenderSystem::createRenderTargetImage(uint32_t width, uint32_t height, uint32_t channels,
                                                        PixelFormat format)
{
    PixelFormat chosen = choosePixelFormat_(channels, format);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr =
        d3dCreateTexture_(width, height, 1, D3DUSAGE_RENDERTARGET, chosen, D3DPOOL_DEFAULT, &texture);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem.createRenderTargetImage: can't  create render texture %dx%d %d (hr:%p)",
         static_cast<int>(width), static_cast<int>(height), static_cast<int>(chosen), hrPointer(hr));
        return nullptr;
    }
    IDirect3DSurface9* surface = nullptr;
    hr = texture->GetSurfaceLevel(0, &surface);
    if (FAILED(hr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem.createRenderTargetImage: can't get surface level %dx%d %d (hr:%p)",
         static_cast<int>(width), static_cast<int>(height), static_cast<int>(chosen), hrPointer(hr));
        texture->Release();
        return nullptr;
    }
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    auto* image = static_cast<DX9RenderTexture*>(m_factoryDX9RenderTexture.createObject());
    image->initialize(texture, desc.Width, desc.Height, channels, chosen);
    image->setSurface(surface);
    LOGGER_INFO(m_serviceProvider)
    ("DX9RenderSystem.createRenderTargetImage: texture created %dx%d %d", static_cast<int>(desc.Width),
     static_cast<int>(desc.Height), static_cast<int>(desc.Format));
    return RenderImagePtr(image);
}

bool DX9RenderSystem::setRenderTarget(const RenderImagePtr& target, bool clear)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setRenderTarget device not created");
        return false;
    }
    auto* renderTexture = static_cast<DX9RenderTexture*>(target.get());
    if (renderTexture != m_currentRenderTarget.get())
    {
        if (renderTexture == nullptr && m_currentRenderTarget == nullptr)
        {
            return true;
        }
        IDirect3DSurface9* surface =
            renderTexture != nullptr ? renderTexture->getDXSurfaceInterface() : m_screenSurface;
        HRESULT hr = m_pD3DDevice->SetRenderTarget(0, surface);
        if (FAILED(hr))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Gfx_BeginScene: Can't set render target %ld", static_cast<long>(hr));
            return false;
        }
        m_currentRenderTarget = renderTexture;
    }
    if (renderTexture != nullptr && renderTexture->isDirty() && clear)
    {
        this->clear(0);
        renderTexture->setDirty(false);
    }
    return true;
}

// --- creation --------------------------------------------------------------------------------------------

bool createDX9RenderSystem(RenderSystemInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new DX9RenderSystem();
    return true;
}

void destroyDX9RenderSystem(RenderSystemInterface* system)
{
    delete static_cast<DX9RenderSystem*>(system);
}
} // namespace Ostrel
