// The Direct3D 9 render back-end: start-up, the device and its window, device loss and reset, and the
// create/destroy functions.

#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include "Kernel/Log/Logger.h"
#include "System/DX9RenderSystem/DX9RenderSystemInternal.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace Ostrel
{
namespace
{
// Turns the window handle into an integer so that it can be logged with PRIuPTR, which needs a
// uintptr_t argument.
uintptr_t handleValue(HWND window)
{
    return reinterpret_cast<uintptr_t>(window);
}

// Ranks back buffer formats, higher being better, with 0 for a format that is not in the list. The
// rank is also the index into the table in formatName, so both must change together.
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
    // The order follows the ranks of formatPreference: D3DFMT_X8R8G8B8 ranks 4 and Names[4] is
    // "X8R8G8B8". A format outside the list ranks 0 and prints as "UNKNOWN".
    static const char* const Names[] = {"UNKNOWN", "R5G6B5", "X1R5G5B5", "A1R5G5B5", "X8R8G8B8", "A8R8G8B8"};
    return Names[formatPreference(format)];
}
} // namespace

DX9RenderSystem::DX9RenderSystem() = default;

// Members are destroyed in reverse order of declaration, so the texture pools would go before this
// pointer. Dropping the target here lets it go while the pools still exist.
DX9RenderSystem::~DX9RenderSystem()
{
    m_currentRenderTarget.reset();
}

// --- start and end ---------------------------------------------------------------------------------------

bool DX9RenderSystem::initialize()
{
    // The Direct3D 9 layer is part of the program: its "d3d9.dll" is made known before it is looked up.
    D3D9RegisterSystemLibrary();
    // The module handle is kept until finalize, since the code behind every Direct3D object lives
    // in this library. The early returns below leave what was already acquired in the members,
    // where finalize finds it.
    m_hd3d9 = LoadLibraryA("d3d9.dll");
    if (m_hd3d9 == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Failed to load d3d9.dll");
        return false;
    }
    using Direct3DCreate9Function = IDirect3D9* (*)(UINT);
    // GetProcAddress returns a generic function pointer; the step through void* allows the cast to
    // the real signature.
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

    // The first adapter whose description contains the marker text is used with the reference
    // device type. Without a match, the defaults from the header stay: the default adapter and the
    // HAL device.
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

    // The identifier is read again because the loop leaves it holding whichever adapter was looked
    // at last, which need not be the chosen one.
    if (FAILED(m_pD3D->GetAdapterIdentifier(m_adapterToUse, 0, &identifier)))
    {
        LOGGER_ERROR(m_serviceProvider)("Can't determine adapter identifier");
        return false;
    }
    LOGGER_INFO(m_serviceProvider)("VendorId: %d", static_cast<int>(identifier.VendorId));
    LOGGER_INFO(m_serviceProvider)("DeviceId: %d", static_cast<int>(identifier.DeviceId));
    LOGGER_INFO(m_serviceProvider)("D3D Driver: %s", identifier.Driver);
    LOGGER_INFO(m_serviceProvider)("Description: %s", identifier.Description);
    // The driver version packs four 16-bit numbers into two DWORDs. A high part of 0x0006000E, for
    // example, gives HIWORD 6 and LOWORD 14, so the logged version starts with "6.14".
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
    // The windowed back buffer must have the desktop's format. It is stored this early because
    // supportTextureFormat, called further down, checks textures against it.
    std::memset(&m_d3dppW, 0, sizeof(m_d3dppW));
    m_d3dppW.BackBufferFormat = mode.Format;

    // Looks for a full screen mode of exactly the desktop's size. UNKNOWN ranks 0, so the first
    // listed format that fits is taken; the strict comparison then keeps it unless a better one
    // follows, as X8R8G8B8 with rank 4 does not replace another 4.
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
    // Only the format is kept for now; createRenderWindow fills in the rest and takes care to
    // carry this value over.
    std::memset(&m_d3dppFS, 0, sizeof(m_d3dppFS));
    m_d3dppFS.BackBufferFormat = fullscreenFormat;

    // The capabilities are kept because initLost_ reads the alpha compare flags and
    // releaseResources_ reads the number of texture stages.
    m_pD3D->GetDeviceCaps(m_adapterToUse, m_deviceType, &m_caps);
    if ((m_caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)("Render don't support D3DPTEXTURECAPS_POW2");
    }

    // Texture formats fall into two groups: without A8 or DXT1 start-up fails, while a missing L8
    // or R8G8B8 only gives a warning. The answers for A8 and R8G8B8 are stored for later use.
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

// Tears down in the reverse order of creation: resources, device, Direct3D object, library. When
// no device was ever created, as after a failed start-up, this is logged as an error but the
// Direct3D object and the library are still let go.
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
    // The Direct3D object is released only once the device is gone; if releaseResources_ failed,
    // both pointers stay set.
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

// The pointer is stored without taking ownership, so the listener must outlive its registration.
// Null is allowed and turns the notifications off, because both places that call it check first.
void DX9RenderSystem::setRenderSystemListener(RenderSystemListener* listener)
{
    m_listener = listener;
}

// Gives false before the Direct3D object exists. The answer holds for the present windowed back
// buffer format, so that field must be filled in before the first call.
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

// Fills in both parameter sets, picks one and creates the device with it. The unnamed arguments,
// colour depth and the two antialiasing settings, are ignored: the format comes from the desktop
// or the mode search, and multisampling is off.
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
    // No depth buffer is created along with the device.
    m_d3dppW.EnableAutoDepthStencil = FALSE;
    m_d3dppW.FullScreen_RefreshRateInHz = 0;
    m_d3dppW.PresentationInterval = waitForVSync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    // The desktop format is read again, since the user may have changed the display mode after
    // initialize ran.
    D3DDISPLAYMODE mode{};
    if (FAILED(m_pD3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("DX9RenderSystem::createRenderWindow Can't determine desktop video mode");
        return false;
    }
    m_d3dppW.BackBufferFormat = mode.Format;

    // The full screen set is a copy of the windowed one apart from two fields. Its format was
    // found by initialize and would be overwritten by the copy, so it is saved first and put back
    // afterwards.
    D3DFORMAT fullscreenFormat = m_d3dppFS.BackBufferFormat;
    m_d3dppFS = m_d3dppW;
    m_d3dppFS.Windowed = FALSE;
    m_d3dppFS.BackBufferFormat = fullscreenFormat;

    // From here on m_d3dpp points at the active set, so later edits to that set take effect at the
    // next reset without another assignment.
    m_d3dpp = fullscreen ? &m_d3dppFS : &m_d3dppW;

    // The attempts go from fastest to most compatible vertex processing. The hardware entry
    // appears twice, so a passing failure gets a second try before the fallback. FPU_PRESERVE
    // keeps Direct3D from switching the calling thread's floating-point unit to single precision.
    const DWORD attempts[4] = {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                               D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                               D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE};
    HRESULT hr = D3D_OK;
    for (int attempt = 0; attempt != 4; ++attempt)
    {
        // Waits before each retry but not before the first try, so four failures cost 300 ms of
        // sleeping in all.
        if (attempt != 0)
        {
            sleepMilliseconds(100);
        }
        // CreateDevice may write to the structure it is given, so each attempt gets a fresh copy
        // and the stored set stays as requested.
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

    // The work needed after creation is the same as after a reset, so both paths share initLost_.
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
    // Brings a new or freshly reset device into the state the rest of the class expects: the back
    // buffer surface is held, the buffers exist again and the alpha test is set up.
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::initLost_ device not created");
        return false;
    }
    // GetRenderTarget adds a reference to the back buffer surface, which releaseResources_ gives
    // back. A failure is only logged, and users of m_screenSurface in this code test it for null.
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
    // A reset returns render states to their defaults, so these are set each time. With reference
    // 1 and GREATEREQUAL, a pixel of alpha 0 is dropped and alpha 1 to 255 passes whenever the
    // alpha test is on.
    if ((m_caps.AlphaCmpCaps & D3DPCMPCAPS_GREATEREQUAL) != 0)
    {
        m_pD3DDevice->SetRenderState(D3DRS_ALPHAREF, 0x01);
        m_pD3DDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    return true;
}

// Lets go of everything that would make Reset fail, and is also used by finalize before the device
// itself is released. A repeated call is harmless for what is already gone, since pointers are
// null and current handles are 0 by then.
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
    // This is the reference taken by initLost_. Reset fails while a back buffer reference is still
    // held.
    if (m_screenSurface != nullptr)
    {
        m_screenSurface->Release();
        m_screenSurface = nullptr;
    }
    // Handle 0 means that no buffer is set, as handles start at 1. The buffer is unbound from the
    // device because a bound one stays referenced even after its own pointer is released.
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
    // Only the device objects go here; the records with their creation arguments are what
    // recreateBuffers_ works from after the reset.
    releaseDeviceBuffers_(m_vertexBuffers);
    releaseDeviceBuffers_(m_indexBuffers);
    // The loop is bounded by both the device and the size of m_textures: a device with 4 stages
    // clears 0 to 3, one with 16 clears 0 to 7.
    DWORD stages = std::min<DWORD>(m_caps.MaxSimultaneousTextures, 8);
    for (DWORD stage = 0; stage < stages; ++stage)
    {
        m_pD3DDevice->SetTexture(stage, nullptr);
        m_textures[stage] = nullptr;
    }
    // Told last but while the device still exists, so the listener can release its own device
    // resources before Reset. As finalize comes through here too, this call is not always followed
    // by a restored one.
    if (m_listener != nullptr)
    {
        m_listener->onRenderSystemDeviceLost();
    }
    return true;
}

// Runs the whole reset: release, Reset, initLost_, then the listener. Any failure stops the
// sequence, and what was released before it stays released.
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
    // Reset may change the structure as well, so it works on a copy of the active set.
    D3DPRESENT_PARAMETERS parameters = *m_d3dpp;
    HRESULT hr = m_pD3DDevice->Reset(&parameters);
    // While the device is still lost a reset can't succeed yet. This is an expected state, so it
    // returns without the error line used for other failures.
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
    // The listener comes after initLost_ so that the class's own buffers exist again when it
    // rebuilds its resources. It can refuse, which makes the whole restore count as failed.
    if (m_listener != nullptr && !m_listener->onRenderSystemDeviceRestored())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::restore_ invalid onRenderSystemDeviceRestored");
        return false;
    }
    return true;
}

// Refreshes the windowed format before the reset, as the desktop's may have changed meanwhile;
// full screen keeps the format found by initialize. A null m_d3dpp means no window was created
// yet, and restore_ then stops at the missing device before it reads the pointer.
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

// Switches the active set and changes the size in that set alone. Going from a 1024x768 window to
// 1920x1080 full screen leaves 1024x768 in the windowed set. Failure is only logged, and the new
// settings stay in the members.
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

// The interval is part of the presentation parameters, so a change takes a full reset, including
// both listener calls. Without a device nothing is changed.
void DX9RenderSystem::setVSync(bool vsync)
{
    if (m_pD3DDevice == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setVSync device not created");
        return;
    }
    m_waitForVSync = vsync;
    UINT interval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    // Both sets get the value, so that a later switch between window and full screen keeps the
    // choice.
    m_d3dppW.PresentationInterval = interval;
    m_d3dppFS.PresentationInterval = interval;
    if (!resetDevice_())
    {
        LOGGER_ERROR(m_serviceProvider)("DX9RenderSystem::setVSync: Graphics change mode failed");
    }
}

// --- creation --------------------------------------------------------------------------------------------

bool createDX9RenderSystem(RenderSystemInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new DX9RenderSystem();
    // The caller owns the new object, which has no device yet: initialize and then
    // createRenderWindow must follow.
    return true;
}

// The cast requires an object made by createDX9RenderSystem. Call finalize first, because the
// destructor releases neither the device nor the library.
void destroyDX9RenderSystem(RenderSystemInterface* system)
{
    delete static_cast<DX9RenderSystem*>(system);
}
} // namespace Ostrel
