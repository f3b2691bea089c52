// The script classes "Shape" and "Sprite" from real scripts, over sprites made through the application's
// node prototypes that show an image loaded by the resource manager (a picture by ImageMagick, the
// resource file by tools/make_metadata.py) into a texture of the recording render system.

#include "Codecs/CodecEngine.h"
#include "Codecs/CodecServiceInterface.h"
#include "Codecs/ImageCodecPlugin.h"
#include "Kernel/Platform/PluginInterface.h"
#include "Metadata/LoaderEngine.h"
#include "Nodes/EntityTestKernel.h"
#include "Nodes/Sprite.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
class SpriteClasses : public testing::Test
{
protected:
    void SetUp() override
    {
        ServiceProviderInterface* provider = kernel.provider();
        ASSERT_TRUE(registerResourcePrototypes(provider));
        ASSERT_TRUE(createCodecEngine(&m_codecs));
        m_codecs->setServiceProvider(provider);
        provider->registerService("CodecService", m_codecs);
        ASSERT_TRUE(createImageCodecPlugin(&m_imageCodecs));
        ASSERT_TRUE(m_imageCodecs->initialize(provider));
        m_codecs->registerCodecExt("png", kernel.str("pngImage"));
        m_system.setServiceProvider(provider);
        provider->registerService("RenderSystem", &m_system);
        ASSERT_TRUE(createRenderTextureManager(&m_textures));
        provider->registerService("RenderTextureManager", m_textures);
        ASSERT_TRUE(m_textures->initialize());
        createLoaderEngine(&m_loader);
        provider->registerService("LoaderService", m_loader);
        ASSERT_TRUE(createResourceManager(&m_resources));
        provider->registerService("ResourceService", m_resources);
        ASSERT_TRUE(kernel.mountDir("pack", "pack"));

        const std::string folder = kernel.dir().str() + "/pack/";
        ASSERT_EQ(runCommand("convert -size 100x50 xc:red png32:'" + folder + "red.png'"), 0);
        kernel.write("pack/images.bin.json",
                     "{\"record\": \"Meta_DataBlock\", \"Name\": \"Images\", \"Resources\": [{\"record\": "
                     "\"Meta_ResourceImageDefault\", \"Name\": \"red\", \"Type\": \"ResourceImageDefault\", "
                     "\"FilePath\": \"red.png\"}]}");
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_metadata.py").string() +
                             "' file '" + folder + "images.bin.json' -o '" + folder + "images.bin'"),
                  0);
        ASSERT_TRUE(m_resources->loadResource(kernel.str("pack"), kernel.str("images.bin")));
        ResourceReference* red = nullptr;
        ASSERT_TRUE(m_resources->hasResource(kernel.str("red"), &red));
        m_image = dynamic_cast<ResourceImage*>(red);
        ASSERT_NE(m_image, nullptr);
        ASSERT_TRUE(kernel.run("from Ostrel import giveNode\n"));
    }

    void TearDown() override
    {
        // The sprites give their image references back while the resources live.
        for (Sprite* sprite : m_sprites)
        {
            sprite->destroy();
        }
        ServiceProviderInterface* provider = kernel.provider();
        if (m_resources != nullptr)
        {
            provider->unregisterService("ResourceService");
            destroyResourceManager(m_resources);
        }
        if (m_loader != nullptr)
        {
            provider->unregisterService("LoaderService");
            destroyLoaderEngine(m_loader);
        }
        if (m_textures != nullptr)
        {
            m_textures->finalize();
            provider->unregisterService("RenderTextureManager");
            destroyRenderTextureManager(m_textures);
        }
        provider->unregisterService("RenderSystem");
        if (m_imageCodecs != nullptr)
        {
            m_imageCodecs->finalize();
        }
        if (m_codecs != nullptr)
        {
            provider->unregisterService("CodecService");
            destroyCodecEngine(m_codecs);
        }
    }

    // A compiled sprite of the red image, handed to the script as `name` through a function that
    // answers a `Node`.
    Sprite* sprite(const char* name)
    {
        auto* made = dynamic_cast<Sprite*>(kernel.nodes()->createNode(kernel.str("Sprite")));
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
        {
            return nullptr;
        }
        m_sprites.push_back(made);
        made->setName(kernel.str(name));
        made->setImageResource(m_image);
        EXPECT_TRUE(made->enable()) << kernel.errors();
        m_given = made;
        EXPECT_TRUE(kernel.run(std::string(name) + " = giveNode()")) << kernel.errors();
        return made;
    }

    static void expectCorners(Sprite* sprite, float width, float height)
    {
        const RenderVertex2D* v = sprite->getVertices();
        EXPECT_EQ(v[0].pos, gx::vec3f(0.f, 0.f, 0.f));
        EXPECT_EQ(v[1].pos, gx::vec3f(width, 0.f, 0.f));
        EXPECT_EQ(v[2].pos, gx::vec3f(width, height, 0.f));
        EXPECT_EQ(v[3].pos, gx::vec3f(0.f, height, 0.f));
    }

    Node* giveNode() { return m_given; }

    EntityTestKernel kernel;
    RecordingRenderSystem m_system;
    CodecServiceInterface* m_codecs = nullptr;
    PluginInterface* m_imageCodecs = nullptr;
    RenderTextureServiceInterface* m_textures = nullptr;
    LoaderServiceInterface* m_loader = nullptr;
    ResourceServiceInterface* m_resources = nullptr;
    ResourceImage* m_image = nullptr;
    std::vector<Sprite*> m_sprites;
    Node* m_given = nullptr;

public:
    SpriteClasses() { Sapline::def_functor("giveNode", this, &SpriteClasses::giveNode, nullptr); }
};
} // namespace

TEST_F(SpriteClasses, ASpriteAnsweredAsNodeIsASpriteWithTheMethodsOfItsBases)
{
    Sprite* hero = sprite("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(
        kernel.run("check(type(hero) is Sprite)\n"
                   "check(isinstance(hero, Shape) and isinstance(hero, Node))\n"
                   "for base in (Scriptable, Identity, Transformation3D, Colorable, Resource, Renderable,\n"
                   "             GlobalHandleAdapter, Affectorable):\n"
                   "    check(isinstance(hero, base), base)\n"
                   "check(giveNode() is hero)\n"
                   "check(hero.getName() == 'hero' and hero.getType() == 'Sprite')\n"
                   "hero.setLocalPosition((10, 20, 0))\n"
                   "hero.setPercentVisibility((0.5, 0, 0, 0))\n"
                   "check(tuple(hero.getPercentVisibility()) == (0.5, 0, 0, 0))\n"
                   "hero.setCenterAlign(True)\n"
                   "check(hero.getCenterAlign())\n"
                   "hero.setTextureUVScale((2, 3))\n"
                   "hero.setTextureUVOffset((0.5, 0.25))\n"
                   "check(tuple(hero.getTextureUVScale()) == (2, 3))\n"
                   "check(tuple(hero.getTextureUVOffset()) == (0.5, 0.25))\n"
                   "hero.disableTextureColor(True)\n"))
        << kernel.errors();
    EXPECT_EQ(hero->getLocalPosition(), gx::vec3f(10.f, 20.f, 0.f));
    EXPECT_TRUE(hero->getCenterAlign());
    EXPECT_EQ(hero->getTextureUVScale(), gx::vec2f(2.f, 3.f));
    EXPECT_TRUE(hero->isTextureColorDisabled());
    // A sprite passed where a node is expected reaches the engine through Shape and then Node.
    EXPECT_TRUE(kernel.run("other = Node.getParent(hero)\ncheck(other is None)\n")) << kernel.errors();
}

TEST_F(SpriteClasses, SetFlipYSetsOnlyTheVerticalFlip)
{
    Sprite* hero = sprite("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(kernel.run("hero.setFlipY(True)\n"
                           "check(hero.getFlipY() and not hero.getFlipX())\n"
                           "hero.setFlipX(True)\n"
                           "hero.setFlipY(False)\n"
                           "check(hero.getFlipX() and not hero.getFlipY())\n"))
        << kernel.errors();
    EXPECT_TRUE(hero->getFlipX());
    EXPECT_FALSE(hero->getFlipY());
}

TEST_F(SpriteClasses, SetSpriteSizeReportsItsDeprecationAndSizesAsSetCustomSize)
{
    Sprite* old = sprite("old");
    Sprite* fresh = sprite("fresh");
    ASSERT_NE(old, nullptr);
    ASSERT_NE(fresh, nullptr);
    // A module of the game's packs, compiled by the project's tool and imported through the pack importer.
    kernel.write("src/resize.py", "def resize(old, fresh):\n"
                                  "    fresh.setCustomSize((10, 20))\n"
                                  "    old.setSpriteSize((10, 20))\n");
    ASSERT_TRUE(kernel.compile("src", "scripts/Scripts"));
    ASSERT_TRUE(kernel.mountDir("scripts", "scripts"));
    kernel.addModulePath("scripts", {"Scripts"});
    kernel.logger().clear();
    ASSERT_TRUE(kernel.run("import resize\nresize.resize(old, fresh)\n")) << kernel.errors();
    const std::string errors = kernel.errors();
    EXPECT_TRUE(NodeScriptKernel::contains(
        errors, "resize.py[3]: method Sprite::setSpriteSize depricated 'use setCustomSize'"))
        << errors;
    EXPECT_EQ(kernel.logger().countContaining("depricated"), 1u);
    EXPECT_TRUE(old->isActivate());
    EXPECT_EQ(old->getImageSize(), gx::vec2f(10.f, 20.f));
    expectCorners(old, 10.f, 20.f);
    expectCorners(fresh, 10.f, 20.f);
}

TEST_F(SpriteClasses, ScriptsCannotMakeShapesOrSprites)
{
    const uint32_t made = [this]
    {
        PrototypeGeneratorInterface* generator = nullptr;
        kernel.prototypes()->hasPrototype(kernel.str("Node"), kernel.str("Sprite"), &generator);
        return generator != nullptr ? generator->count() : 0u;
    }();
    EXPECT_TRUE(kernel.run("import Ostrel\n"
                           "for cls in (Ostrel.Sprite, Ostrel.Shape):\n"
                           "    try:\n"
                           "        cls()\n"
                           "        heard.append('made')\n"
                           "    except RuntimeError:\n"
                           "        heard.append('refused')\n"))
        << kernel.errors();
    EXPECT_EQ(kernel.heard(), "['refused', 'refused']");
    PrototypeGeneratorInterface* generator = nullptr;
    ASSERT_TRUE(kernel.prototypes()->hasPrototype(kernel.str("Node"), kernel.str("Sprite"), &generator));
    EXPECT_EQ(generator->count(), made);
}
} // namespace Ostrel::Tests
