// Frames drawn through the render service on the Direct3D 9 render system (offscreen SDL video, OpenGL
// through Mesa), read back with the service's screenshot into a texture, saved as PNG by the texture
// service and compared with a reference that ImageMagick composes from the same inputs.

#include "Codecs/CodecEngine.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Kernel/Config/ConfigTestKernel.h"
#include "Kernel/Files/ArchiveService.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Shims/D3D9/d3d9.h"
#include "Support/RenderWindow.h"
#include "System/DX9RenderSystem/DX9RenderSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace Ostrel::Tests
{
namespace
{
// Side of the square window and of the area read back. The reference commands spell out 128x128 as
// text, so a change here must be made in those strings too.
constexpr uint32_t Size = 128;

// Runs a shell command and gathers its standard output in chunks until end of file. A pipe that
// can't be opened gives an empty string, which differingPixels turns into -1. The exit status is
// dropped, so callers judge by the text alone.
std::string capture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return out;
    }
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) != 0)
    {
        out.append(chunk, got);
    }
    pclose(pipe);
    return out;
}

class RenderPixelsTest : public ::testing::Test
{
protected:
    // Services come up in dependency order: archive, codecs, image codec plugin, window with its
    // render system, then materials. A fatal failure here skips the test body, but GoogleTest
    // still runs TearDown.
    void SetUp() override
    {
        ServiceProviderInterface* provider = m_kernel.provider();
        ASSERT_TRUE(m_kernel.mounted());
        createArchiveService(&m_archive);
        m_archive->setServiceProvider(provider);
        provider->registerService("ArchiveService", m_archive);
        createCodecEngine(&m_codecs);
        m_codecs->setServiceProvider(provider);
        provider->registerService("CodecService", m_codecs);
        createImageCodecPlugin(&m_imageCodecs);
        m_imageCodecs->initialize(provider);

        // An ASSERT inside a helper leaves only that helper. The wrapper makes a failed open stop
        // SetUp as well, before the render and texture services are fetched from the window.
        ASSERT_NO_FATAL_FAILURE(
            m_screen.open(provider, L"OstrelRenderServiceTestWnd", Size, m_kernel.str("Window")));
        m_render = m_screen.render();
        m_textures = m_screen.textures();
        createRenderMaterialManager(&m_materials);
        provider->registerService("RenderMaterialManager", m_materials);
        m_materials->setServiceProvider(provider);
        m_materials->initialize();
    }

    // Undoes SetUp in reverse: textures are let go before the window closes, and the plugin is
    // finalized while CodecService is still registered.
    void TearDown() override
    {
        ServiceProviderInterface* provider = m_kernel.provider();
        m_loaded.clear();
        // Stays null when SetUp stopped at the window, in which case no material service was
        // created or registered.
        if (m_materials != nullptr)
        {
            m_materials->finalize();
            provider->unregisterService("RenderMaterialManager");
            destroyRenderMaterialManager(m_materials);
        }
        m_screen.close();
        m_imageCodecs->finalize();
        provider->unregisterService("CodecService");
        destroyCodecEngine(m_codecs);
        provider->unregisterService("ArchiveService");
        destroyArchiveService(m_archive);
    }

    std::string path(const std::string& name) const { return (m_kernel.dir().path() / name).string(); }

    // A picture of random colours and alphas (some fully transparent) in 8 x 8 cells, so that a
    // sample that strays to a neighbouring texel still finds its own colour inside a cell.
    void makePicture(const std::string& name, uint32_t width, uint32_t height, uint32_t seed)
    {
        // The standard fixes the sequence of mt19937 for a given seed, so a seed yields the same
        // picture on each run and a failure can be repeated.
        std::mt19937 random(seed);
        std::string rgba(static_cast<size_t>(width) * height * 4, '\0');
        // The extra column and row cover a size that isn't a multiple of 8. At width 100, x
        // reaches 99 and 99 / 8 is 12, so 13 columns are needed, which is 100 / 8 + 1.
        std::vector<uint32_t> cells((width / 8 + 1) * (height / 8 + 1));
        for (uint32_t& cell : cells)
        {
            cell = random();
            // Holds for about one cell in eight. Clearing the top byte makes the cell fully
            // transparent but keeps its colour, so a material that ignores alpha still shows it.
            if ((cell & 7) == 0)
            {
                cell &= 0x00FFFFFF;
            }
        }
        for (uint32_t y = 0; y != height; ++y)
        {
            for (uint32_t x = 0; x != width; ++x)
            {
                // With width 40 a row has 6 cells, so pixel (9, 17) reads cell 2 * 6 + 1 = 13.
                uint32_t cell = cells[(y / 8) * (width / 8 + 1) + x / 8];
                for (int c = 0; c != 4; ++c)
                {
                    // Bytes go out lowest first, as red, green, blue, alpha, which is the order
                    // the rgba: reader expects. The top byte of the cell is therefore alpha.
                    rgba[(y * width + x) * 4 + c] = static_cast<char>((cell >> (8 * c)) & 0xFF);
                }
            }
        }
        std::string raw = path(name + ".rgba");
        std::FILE* file = std::fopen(raw.c_str(), "wb");
        std::fwrite(rgba.data(), 1, rgba.size(), file);
        std::fclose(file);
        // Raw rgba data has no header, so width, height and depth must be given on the command
        // line. The extension in the name picks the output format.
        ASSERT_EQ(runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                             " -depth 8 rgba:" + raw + " " + path(name)),
                  0);
    }

    // Loads a picture and keeps its pointer in m_loaded until TearDown. A function that returns a
    // value can't use ASSERT, so a failure is only recorded here with the log, and callers must
    // check for null before drawing.
    RenderTexturePtr load(const char* name, const char* codec)
    {
        RenderTexturePtr texture =
            m_textures->loadTexture(m_kernel.str(""), m_kernel.str(name), m_kernel.str(codec), 0, 0);
        EXPECT_NE(texture, nullptr) << m_kernel.logger().text();
        m_loaded.push_back(texture);
        return texture;
    }

    // A quad over pixels [x, x + w) x [y, y + h), half a pixel up and left so that pixel centres meet texel
    // centres, showing the picture of the texture.
    static void quad(RenderVertex2D* out, const RenderTexturePtr& texture, float x, float y, uint32_t colour)
    {
        float w = float(texture->getWidth());
        float h = float(texture->getHeight());
        // The hardware texture may be larger than the picture, so coordinates stop at the
        // picture's edge. A picture 40 wide in a texture 64 wide would give u = 0.625.
        float u = w / float(texture->getHWWidth());
        float v = h / float(texture->getHWHeight());
        // Direct3D 9 puts pixel centres at whole coordinates. With x = 20 and w = 40 the quad runs
        // from 19.5 to 59.5 and fills pixels 20 to 59; pixel 20 lies half a texel in, at the
        // centre of texel 0.
        float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + w - 0.5f, y1 = y + h - 0.5f;
        // Corners run clockwise from the top left. Both coordinate sets are equal, so a material
        // that samples a second texture reads it at the same spot; that texture has to share the
        // first one's size and layout.
        out[0] = RenderVertex2D{gx::vec3f(x0, y0, 0.f), colour, gx::vec2f(0.f, 0.f), gx::vec2f(0.f, 0.f)};
        out[1] = RenderVertex2D{gx::vec3f(x1, y0, 0.f), colour, gx::vec2f(u, 0.f), gx::vec2f(u, 0.f)};
        out[2] = RenderVertex2D{gx::vec3f(x1, y1, 0.f), colour, gx::vec2f(u, v), gx::vec2f(u, v)};
        out[3] = RenderVertex2D{gx::vec3f(x0, y1, 0.f), colour, gx::vec2f(0.f, v), gx::vec2f(0.f, v)};
    }

    // Takes the first material of the group. The group name must exist, because the lookup result
    // is used unchecked.
    const RenderMaterial* material(const char* group)
    {
        return m_materials->getMaterialGroup(m_kernel.str(group))->getMaterial(0);
    }

    // Saves the back buffer as RGB PNG and answers the number of pixels that differ from the reference by
    // more than the fuzz (-1 when the comparison could not run).
    long differingPixels(const std::string& reference, const char* fuzz)
    {
        m_render->screenshot(m_screen.shot(), gx::vec4f(0.f, 0.f, float(Size), float(Size)));
        if (!m_textures->saveImage(m_screen.shot(), m_kernel.str(""), m_kernel.str("pngImage"),
                                   m_kernel.str("shot.png")))
        {
            return -1;
        }
        if (runCommand("convert " + path("shot.png") + " -alpha off " + path("shot_rgb.png")) != 0)
        {
            return -1;
        }
        // compare prints its metric on standard error, hence the redirection into the pipe. AE
        // counts the pixels whose difference exceeds the fuzz, and null: throws away the
        // difference image.
        std::string out = capture("compare -metric AE -fuzz " + std::string(fuzz) + " " +
                                  path("shot_rgb.png") + " " + reference + " null: 2>&1");
        if (out.empty())
        {
            return -1;
        }
        return std::strtol(out.c_str(), nullptr, 10);
    }

    // Declared first and so destroyed last, after the members that were set up with its service
    // provider.
    ConfigTestKernel m_kernel;
    ArchiveServiceInterface* m_archive = nullptr;
    CodecServiceInterface* m_codecs = nullptr;
    PluginInterface* m_imageCodecs = nullptr;
    RenderWindow m_screen;
    // This pointer and m_textures are borrowed from m_screen and are of no use once it is closed.
    RenderServiceInterface* m_render = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    RenderMaterialServiceInterface* m_materials = nullptr;
    std::vector<RenderTexturePtr> m_loaded;
};

TEST_F(RenderPixelsTest, SpritesOfEachMaterialMatchTheirImageMagickReference)
{
    makePicture("a.png", 40, 32, 1);
    makePicture("b.png", 40, 32, 2);
    RenderTexturePtr a = load("a.png", "pngImage");
    RenderTexturePtr b = load("b.png", "pngImage");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // The same colour as the clear value 0xFF2040A0: 0x20 is 32, 0x40 is 64 and 0xA0 is 160.
    const std::string background = "xc:'rgb(32,64,160)'";
    const std::string aRgb = "\\( " + path("a.png") + " -alpha off \\)";

    // One material group with the vertex colour to draw with and the ImageMagick steps that should
    // give the same pixels.
    struct Case
    {
        const char* group;
        uint32_t colour;
        // ImageMagick operations that put the sprite onto the background at +20+30.
        std::string compose;
        const char* fuzz;
    };
    // BlendSprite is plain alpha blending. SolidSprite ignores alpha and multiplies by the vertex
    // colour, where 0x80 / 0xFF = 128 / 255 = 0.50196. ParticleIntensive adds colour times alpha
    // to the background; flattening onto black does that multiplication. ExternalAlpha takes
    // colour from the first texture and alpha from the second. The 0.8% fuzz is about 2 steps of
    // 255, which leaves room for rounding.
    const Case cases[] = {
        {"BlendSprite", 0xFFFFFFFF, path("a.png") + " -geometry +20+30 -compose Over -composite", "0.8%"},
        {"SolidSprite", 0xFF808080,
         "\\( " + path("a.png") +
             " -alpha off -evaluate multiply 0.50196 \\) -geometry +20+30 -compose Copy -composite",
         "0.8%"},
        {"ParticleIntensive", 0xFFFFFFFF,
         "\\( " + path("a.png") +
             " -background black -alpha remove \\) -geometry +20+30 -compose Plus -composite",
         "0.8%"},
        {"ExternalAlpha", 0xFFFFFFFF,
         "\\( " + aRgb + " \\( " + path("b.png") + " -alpha extract \\) -compose CopyOpacity -composite \\)" +
             " -geometry +20+30 -compose Over -composite",
         "0.8%"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.group);
        RenderVertex2D v[4];
        quad(v, a, 20.f, 30.f, c.colour);
        RenderTexturePtr both[2] = {a, b};
        ASSERT_TRUE(m_render->beginScene());
        m_render->clear(0xFF2040A0);
        // The array holds both textures, but the count hands over the second one only for
        // ExternalAlpha.
        m_render->addRenderQuad(m_screen.camera(), material(c.group), both,
                                std::string(c.group) == "ExternalAlpha" ? 2 : 1, v, 4);
        m_render->endScene();
        std::string reference = path(std::string(c.group) + "_ref.png");
        ASSERT_EQ(
            runCommand("convert -size 128x128 " + background + " " + c.compose + " -alpha off " + reference),
            0);
        EXPECT_EQ(differingPixels(reference, c.fuzz), 0);
        m_render->swapBuffers();
    }
}

TEST_F(RenderPixelsTest, JpegAndDdzTexturesDrawTheirPictures)
{
    // 100 is not a power of two, so this also exercises quad's scaling when the hardware texture
    // is larger than the picture.
    makePicture("c.png", 100, 100, 3);
    ASSERT_EQ(runCommand("convert " + path("c.png") + " -alpha off -quality 95 " + path("c.jpg")), 0);
    // Builds a DDZ from a DDS: two little-endian 32-bit sizes (raw, then compressed), the 128-byte
    // DDS header as it is, then the zlib stream of the block data. For DXT1 at 100 x 100 the raw
    // size is 25 * 25 blocks * 8 bytes = 5000.
    std::string script = "import sys,zlib,struct\n"
                         "d=open(sys.argv[1],'rb').read()\n"
                         "body=d[128:]\n"
                         "z=zlib.compress(body)\n"
                         "open(sys.argv[2],'wb').write(struct.pack('<II',len(body),len(z))+d[:128]+z)\n";
    std::string py = path("ddz.py");
    std::FILE* file = std::fopen(py.c_str(), "wb");
    std::fwrite(script.data(), 1, script.size(), file);
    std::fclose(file);
    for (const char* kind : {"dxt1", "dxt5"})
    {
        std::string dds = path(std::string(kind) + ".dds");
        // Without mipmaps the data after the header is the top level alone.
        ASSERT_EQ(runCommand("convert " + path("c.png") + " -define dds:compression=" + kind +
                             " -define dds:mipmaps=0 " + dds),
                  0);
        ASSERT_EQ(runCommand("/usr/bin/python3 " + py + " " + dds + " " + path(std::string(kind) + ".ddz")),
                  0);
    }
    struct Case
    {
        const char* file;
        const char* codec;
        std::string source;
    };
    // The reference starts from the compressed file, not from c.png, so the loss of JPEG or DXT is
    // on both sides and only decoding and drawing are compared.
    const Case cases[] = {
        {"c.jpg", "jpegImage", path("c.jpg")},
        {"dxt1.ddz", "ddzImage", path("dxt1.dds")},
        {"dxt5.ddz", "ddzImage", path("dxt5.dds")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        RenderTexturePtr texture = load(c.file, c.codec);
        ASSERT_NE(texture, nullptr);
        RenderVertex2D v[4];
        // The picture covers pixels 10 to 109 across and 14 to 113 down, so it fits in the 128 x
        // 128 frame uncut.
        quad(v, texture, 10.f, 14.f, 0xFFFFFFFF);
        ASSERT_TRUE(m_render->beginScene());
        m_render->clear(0xFF000000);
        m_render->addRenderQuad(m_screen.camera(), material("SolidSprite"), &texture, 1, v, 4);
        m_render->endScene();
        std::string reference = path(std::string(c.file) + "_ref.png");
        ASSERT_EQ(runCommand("convert -size 128x128 xc:black \\( " + c.source +
                             " -alpha off \\) -geometry +10+14 -compose Copy -composite -alpha off " +
                             reference),
                  0);
        EXPECT_EQ(differingPixels(reference, "0.8%"), 0);
        m_render->swapBuffers();
    }
}

// The device locks a DXT level as its rows of blocks only (a quarter of pitch x height), at the pitch of a
// row of blocks. A DDZ whose data inflates to pitch x height bytes must be refused, not written past the
// locked level; one whose data stops short of the level is no picture either (the texture would show what
// the locked memory held).
TEST_F(RenderPixelsTest, ADdzOtherThanItsBlocksLoadsNothing)
{
    // For big.ddz, DXT1 at 128 x 128 has 32 * 32 blocks of 8 bytes = 8192. Four times that is
    // 32768, which equals the pitch of 256 times the height of 128. For short.ddz, 64 * 64 * 8 =
    // 32768 bytes are expected and 100 are kept.
    const struct
    {
        const char* name;
        uint32_t size;
        int repeat;  // the block data, so many times over
        size_t keep; // then only its first bytes (0: all)
        const char* line;
    } cases[] = {
        {"big.ddz", 128, 4, 0,
         "RenderEngine::loadTextureImageData Invalid decode of 'big.ddz': 8192 bytes expected, 0 decoded"},
        {"short.ddz", 256, 1, 100,
         "RenderEngine::loadTextureImageData Invalid decode of 'short.ddz': 32768 bytes expected, 100 "
         "decoded"},
    };
    // The sizes are written after the body is repeated or cut, so the wrapper agrees with its own
    // data. Only the picture size in the DDS header disagrees with it.
    std::string script = "import sys,zlib,struct\n"
                         "d=open(sys.argv[1],'rb').read()\n"
                         "body=d[128:]*int(sys.argv[3])\n"
                         "body=body[:int(sys.argv[4])] if int(sys.argv[4]) else body\n"
                         "z=zlib.compress(body)\n"
                         "open(sys.argv[2],'wb').write(struct.pack('<II',len(body),len(z))+d[:128]+z)\n";
    std::string py = path("ddz.py");
    std::FILE* file = std::fopen(py.c_str(), "wb");
    std::fwrite(script.data(), 1, script.size(), file);
    std::fclose(file);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string picture = std::string(c.name) + ".png";
        makePicture(picture, c.size, c.size, 5);
        std::string dds = path(std::string(c.name) + ".dds");
        ASSERT_EQ(runCommand("convert " + path(picture) +
                             " -define dds:compression=dxt1 -define dds:mipmaps=0 " + dds),
                  0);
        ASSERT_EQ(runCommand("/usr/bin/python3 " + py + " " + dds + " " + path(c.name) + " " +
                             std::to_string(c.repeat) + " " + std::to_string(c.keep)),
                  0);

        // Taken anew for each case, so that a texture object or memory left behind by the failed
        // load shows up as a difference below.
        const RenderTextureDebugInfo before = m_textures->getDebugInfo();
        // Cleared so that messages from the previous case can't satisfy the checks.
        m_kernel.logger().clear();
        // Calls the service directly because load() would record the expected null as a failure.
        RenderTexturePtr texture =
            m_textures->loadTexture(m_kernel.str(""), m_kernel.str(c.name), m_kernel.str("ddzImage"), 0, 0);
        EXPECT_EQ(texture, nullptr);
        EXPECT_TRUE(m_kernel.logger().contains(c.line)) << m_kernel.logger().text();
        EXPECT_TRUE(m_kernel.logger().contains(
            std::string("RenderEngine::loadTexture: decode texture for file ':") + c.name + "' error"));
        // A failed load must not leave its name registered, or a later request could find a
        // texture without a picture.
        EXPECT_FALSE(m_textures->hasTexture(m_kernel.str(c.name), nullptr));
        EXPECT_EQ(m_textures->getDebugInfo().textureCount, before.textureCount);
        EXPECT_EQ(m_textures->getDebugInfo().textureMemory, before.textureMemory);
    }
}

TEST_F(RenderPixelsTest, AfterADeviceLossTheNextFrameDrawsAgain)
{
    makePicture("d.png", 32, 32, 4);
    RenderTexturePtr texture = load("d.png", "pngImage");
    ASSERT_NE(texture, nullptr);
    // The cast is unchecked and relies on the window running the Direct3D 9 render system.
    auto* dx9 = static_cast<DX9RenderSystem*>(m_screen.system());
    IDirect3DDevice9* device = dx9->getDevice();
    D3D9Hooks::loseDevice(device);
    m_kernel.logger().clear();
    // The loss is noticed at the start of a frame: beginScene refuses the frame and the log
    // records the event.
    EXPECT_FALSE(m_render->beginScene());
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::onRenderSystemDeviceLost"));
    m_render->endScene();
    D3D9Hooks::deviceReadyToReset(device);
    // Once the device can be reset, beginScene itself does the recovery and then opens the frame.
    // The log was cleared after the loss was triggered, so the restore message belongs to this
    // recovery.
    ASSERT_TRUE(m_render->beginScene()) << m_kernel.logger().text();
    EXPECT_TRUE(m_kernel.logger().contains("RenderEngine::onRenderSystemDeviceRestored"));
    EXPECT_FALSE(m_kernel.logger().contains("invalid recreate buffers"));
    RenderVertex2D v[4];
    // Draws the texture loaded before the loss, without loading it again, so a match shows that
    // its pixels are back after the reset.
    quad(v, texture, 50.f, 40.f, 0xFFFFFFFF);
    m_render->clear(0xFF2040A0);
    m_render->addRenderQuad(m_screen.camera(), material("BlendSprite"), &texture, 1, v, 4);
    m_render->endScene();
    std::string reference = path("loss_ref.png");
    ASSERT_EQ(runCommand("convert -size 128x128 xc:'rgb(32,64,160)' " + path("d.png") +
                         " -geometry +50+40 -compose Over -composite -alpha off " + reference),
              0);
    EXPECT_EQ(differingPixels(reference, "0.8%"), 0);
    m_render->swapBuffers();
}
} // namespace
} // namespace Ostrel::Tests
