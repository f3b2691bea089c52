// Two costs of the text field, each against what a user would write instead, in turns in one run:
//
//  - Laying out a paragraph of 2 000 characters wrapped at 400 pixels (the field's lines, their glyph
//    records and the text size), against one TextLine::initialize of the whole text: the cost of reading
//    the text once into glyph records.
//  - Drawing an unchanged 200-character field (its outline and text quads handed to the render service),
//    against addRenderQuad of the same two vertex arrays.
//
// The block font (tools/make_font.py) and the resource file (tools/make_metadata.py) are made in a fresh
// folder under $TMPDIR (else /tmp), removed at the end. The render service runs on the Direct3D 9 render
// system over SDL's headless "offscreen" video driver unless SDL_VIDEODRIVER names another; the render
// objects queued in a turn are drawn and dropped after it, outside the timing.

#include "Kernel/Core/Notification.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "NodeBenchManagers.h"
#include "NodeBenchServices.h"
#include "PackBenchFiles.h"
#include "Nodes/TextField.h"
#include "Nodes/TextLine.h"
#include "Resources/TextServiceInterface.h"
#include "Services/RenderMaterial.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Shims/Win32/Windows.h"
#include "Support/BenchTempDir.h"
#include "Support/InTurns.h"
#include "Support/WindowBenchCamera.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace Ostrel;
using namespace Ostrel::Bench;

namespace
{
const bool s_headless = setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0;

constexpr uint32_t WindowSize = 256;
constexpr int Turns = 50;
// Draws of each side in one turn of the drawing benchmark. Their objects stay below the render service's
// 4 000 of a frame; their vertices overflow its buffer, so the frame that ends a turn (outside the timing)
// is refused with a warning instead of drawn, which keeps the run short.
constexpr int Draws = 100;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Words of 2 to 9 letters, from a fixed sequence, up to `length` characters.
std::string paragraph(size_t length)
{
    std::string text;
    uint32_t state = 12345u;
    while (text.size() < length)
    {
        state = state * 1664525u + 1013904223u;
        const size_t letters = 2 + (state >> 24) % 8;
        for (size_t index = 0; index != letters && text.size() < length; ++index)
        {
            state = state * 1664525u + 1013904223u;
            text += char('a' + (state >> 24) % 26);
        }
        if (text.size() < length)
        {
            text += ' ';
        }
    }
    return text;
}

// Every service a compiled text field reaches, and the field.
class World
{
public:
    bool setUp()
    {
        if (m_temporary.path.empty() || !makeFiles_())
        {
            return false;
        }
        ServiceProviderInterface* provider = m_services.provider();
        if (!m_pack.open(provider, m_temporary.path))
        {
            return false;
        }
        createNotificationService(&m_notification);
        provider->registerService("NotificationService", m_notification);
        if (!m_managers.open(provider))
        {
            return false;
        }
        m_managers.openCodecs("png", "pngImage");
        if (!openRender_())
        {
            return false;
        }
        m_managers.openResources();
        createTextManager(&m_texts);
        provider->registerService("TextService", m_texts);
        ResourceServiceInterface* resources = m_managers.resources();
        if (!resources->loadResource(str("pack"), str("fonts.bin")))
        {
            return false;
        }
        m_font = dynamic_cast<ResourceFont*>(resources->getResourceReference(str("Block")));
        m_field = dynamic_cast<TextField*>(m_managers.nodes()->createNode(str("TextField")));
        if (m_font == nullptr || m_field == nullptr)
        {
            return false;
        }
        m_field->setResourceFont(m_font);
        m_field->setLocalPosition(gx::vec3f(10.f, 10.f, 0.f));
        return m_field->enable();
    }

    ~World()
    {
        ServiceProviderInterface* provider = m_services.provider();
        if (m_field != nullptr)
        {
            m_field->destroy();
        }
        m_managers.finalizeNodes();
        if (m_texts != nullptr)
        {
            provider->unregisterService("TextService");
            destroyTextManager(m_texts);
        }
        m_managers.closeResources();
        closeRender_();
        m_managers.closeCodecs();
        m_managers.close();
        if (m_notification != nullptr)
        {
            provider->unregisterService("NotificationService");
            destroyNotificationService(m_notification);
        }
    }

    ServiceProviderInterface* provider() const { return m_services.provider(); }
    TextField* field() const { return m_field; }
    const ResourceFont* font() const { return m_font; }
    RenderServiceInterface* render() const { return m_render; }
    const WindowBenchCamera* camera() const { return &m_camera; }
    const RenderMaterial* material() const
    {
        auto* materials = getService<RenderMaterialServiceInterface>(provider());
        return materials->getMaterialGroup(str("BlendSprite"))->getMaterial(0);
    }

private:
    const_string str(const char* text) const { return Helper::stringizeString(provider(), text); }

    // The block font: a to z, 4 to 12 pixels wide, advancing one more; the blank advances 5.
    bool makeFiles_() const
    {
        const std::string dir = m_temporary.path.string();
        std::string blocks = "{\"code\": \" \", \"size\": [0, 0], \"advance\": 5}";
        for (int letter = 0; letter != 26; ++letter)
        {
            const int width = 4 + letter % 9;
            blocks += ", {\"code\": \"" + std::string(1, char('a' + letter)) + "\", \"size\": [" +
                      std::to_string(width) + ", 14], \"advance\": " + std::to_string(width + 1) + "}";
        }
        blocks += ", {\"code\": \"A\", \"size\": [8, 14], \"advance\": 9}";
        std::ofstream(m_temporary.path / "font.json")
            << "{\"image\": \"font.png\", \"outline\": \"outline.png\", \"glyphs\": \"font.bin\", "
               "\"height\": 16, \"inset\": 1, \"blocks\": ["
            << blocks << "]}";
        std::ofstream(m_temporary.path / "fonts.json")
            << "{\"record\": \"Meta_DataBlock\", \"Name\": \"Fonts\", \"Resources\": ["
               "{\"record\": \"Meta_ResourceGlyph\", \"Name\": \"BlockGlyph\", \"Type\": \"ResourceGlyph\", "
               "\"FilePath\": \"font.bin\"}, "
               "{\"record\": \"Meta_ResourceFont\", \"Name\": \"Block\", \"Type\": \"ResourceFont\", "
               "\"GlyphResource\": \"BlockGlyph\", \"ImagePath\": \"font.png\", "
               "\"OutlineImagePath\": \"outline.png\"}]}";
        const std::string tools = ENGINEHOST_SOURCE_DIR "/tools/";
        return std::system(("/usr/bin/python3 '" + tools + "make_font.py' '" + dir + "/font.json' -o '" + dir +
                            "' && /usr/bin/python3 '" + tools + "make_metadata.py' file '" + dir +
                            "/fonts.json' -o '" + dir + "/fonts.bin'")
                               .c_str()) == 0;
    }

    bool openRender_()
    {
        ServiceProviderInterface* provider = m_services.provider();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &procedure;
        windowClass.lpszClassName = L"OstrelTextBenchWnd";
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(0, L"OstrelTextBenchWnd", L"bench", WS_POPUP, 0, 0, int(WindowSize),
                                   int(WindowSize), nullptr, nullptr, nullptr, nullptr);
        if (m_window == nullptr || !createDX9RenderSystem(&m_system))
        {
            return false;
        }
        m_system->setServiceProvider(provider);
        provider->registerService("RenderSystem", m_system);
        if (!m_system->initialize() || !createRenderEngine(&m_render))
        {
            return false;
        }
        provider->registerService("RenderService", m_render);
        m_render->setServiceProvider(provider);
        createRenderTextureManager(&m_textures);
        provider->registerService("RenderTextureManager", m_textures);
        m_textures->setServiceProvider(provider);
        m_textures->initialize();
        const Viewport whole(0.f, 0.f, float(WindowSize), float(WindowSize));
        if (!m_render->initialize(32000, 48000) ||
            !m_render->createRenderWindow(Resolution(WindowSize, WindowSize), Resolution(WindowSize, WindowSize),
                                          whole, 32, false, m_window, 0, 0))
        {
            return false;
        }
        m_system->setViewport(whole);
        m_camera.setUp(m_render, WindowSize, WindowSize);
        return true;
    }

    void closeRender_()
    {
        ServiceProviderInterface* provider = m_services.provider();
        if (m_render != nullptr)
        {
            m_render->finalize();
        }
        if (m_textures != nullptr)
        {
            m_textures->finalize();
            provider->unregisterService("RenderTextureManager");
            destroyRenderTextureManager(m_textures);
        }
        if (m_system != nullptr)
        {
            m_system->finalize();
        }
        if (m_render != nullptr)
        {
            provider->unregisterService("RenderService");
            destroyRenderEngine(m_render);
        }
        if (m_system != nullptr)
        {
            provider->unregisterService("RenderSystem");
            destroyDX9RenderSystem(m_system);
        }
        if (m_window != nullptr)
        {
            DestroyWindow(m_window);
        }
    }

    BenchTempDir m_temporary;
    Services m_services;
    PackFiles m_pack;
    NotificationServiceInterface* m_notification = nullptr;
    NodeManagers m_managers;
    HWND m_window = nullptr;
    RenderSystemInterface* m_system = nullptr;
    RenderServiceInterface* m_render = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    TextServiceInterface* m_texts = nullptr;
    WindowBenchCamera m_camera;
    ResourceFont* m_font = nullptr;
    TextField* m_field = nullptr;
};

World* world()
{
    static std::unique_ptr<World> s_world = []
    {
        auto made = std::make_unique<World>();
        if (!made->setUp())
        {
            std::fprintf(stderr, "text_field_bench: the font or the text field could not be made\n");
        }
        return made;
    }();
    return s_world->field() != nullptr && s_world->field()->isActivate() ? s_world.get() : nullptr;
}

void BM_WrappedParagraphAgainstOneLine(benchmark::State& state)
{
    World* w = world();
    if (w == nullptr)
    {
        state.SkipWithError("no text field");
        return;
    }
    TextField* field = w->field();
    const std::string text = paragraph(2000);
    field->setText(text);
    TurnBests bests;
    int lines = 0;
    int chars = 0;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&](int turn)
            {
                // A new maximum width marks the lines dirty; the count lays them out.
                field->setMaxLen(turn % 2 == 0 ? 400.f : 400.5f);
                chars = field->getCharCount();
            },
            [&]
            {
                TextLine line(w->provider(), field->getFontHeight(), 0.f);
                line.initialize(w->font(), text);
                benchmark::DoNotOptimize(line.getLength());
            });
    }
    lines = static_cast<int>(field->getLines().size());
    state.counters["lines"] = lines;
    state.counters["chars"] = chars;
    bests.report(state, "us", 1e6);
}

void BM_UnchangedFieldDrawAgainstAddRenderQuad(benchmark::State& state)
{
    World* w = world();
    if (w == nullptr)
    {
        state.SkipWithError("no text field");
        return;
    }
    TextField* field = w->field();
    field->setMaxLen(2048.f);
    field->setText(paragraph(200));
    RenderServiceInterface* render = w->render();
    const RenderCameraInterface* camera = w->camera();
    const RenderMaterial* material = w->material();
    const RenderTexturePtr texture = w->font()->getTexture();
    const RenderTexturePtr outline = w->font()->getOutlineTexture();
    render->beginScene();
    field->render(camera, 0);
    const TVectorRenderVertex2D& text = field->getWorldVertices();
    const TVectorRenderVertex2D& rim = field->getWorldOutlineVertices();
    TurnBests bests;
    for (auto _ : state)
    {
        timeInTurns(
            state, Turns, bests,
            [&]
            {
                for (int draw = 0; draw != Draws; ++draw)
                {
                    field->render(camera, 0);
                }
            },
            [&]
            {
                for (int draw = 0; draw != Draws; ++draw)
                {
                    render->addRenderQuad(camera, material, &outline, 1, rim.data(), uint32_t(rim.size()));
                    render->addRenderQuad(camera, material, &texture, 1, text.data(), uint32_t(text.size()));
                }
            },
            [&]
            {
                // The frame's objects are drawn and dropped outside the timing.
                render->endScene();
                render->beginScene();
            });
    }
    render->endScene();
    state.counters["quads"] = static_cast<double>(text.size() / 4);
    bests.report(state, "ns", 1e9 / Draws);
}
} // namespace

BENCHMARK(BM_WrappedParagraphAgainstOneLine)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
// Every turn ends with a frame of the render service, which the timing leaves out: a fixed number of
// iterations keeps the run short.
BENCHMARK(BM_UnchangedFieldDrawAgainstAddRenderQuad)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
