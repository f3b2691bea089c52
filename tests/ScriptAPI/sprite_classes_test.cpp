// The script classes "Shape" and "Sprite" from real scripts, over sprites made through the application's
// node prototypes that show an image loaded by the resource manager (a picture by ImageMagick, the
// resource file by tools/make_metadata.py) into a texture of the recording render system (the resource
// script kernel's services).

#include "Nodes/Sprite.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceServiceInterface.h"
#include "ScriptAPI/ResourceScriptKernel.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
// Keeps the sprites a test makes and destroys them at its end; the script gets at them through
// giveNode, which answers whatever m_given points to at that moment.
class SpriteClasses : public testing::Test
{
protected:
    // Makes a red picture of 100 × 50, the size behind the numbers in the tests below, and loads
    // it as the image "red".
    void SetUp() override
    {
        m_resources = kernel.resources();
        kernel.picture("red.png", "-size 100x50 xc:red");
        ASSERT_TRUE(kernel.loadResources({"{\"record\": \"Meta_ResourceImageDefault\", \"Name\": \"red\", "
                                          "\"Type\": \"ResourceImageDefault\", \"FilePath\": \"red.png\"}"},
                                         "images.bin", "Images"));
        ResourceReference* red = nullptr;
        ASSERT_TRUE(m_resources->hasResource(kernel.str("red"), &red));
        // The look-up gives the base class, so the cast checks that the record really made an
        // image before the tests use it.
        m_image = dynamic_cast<ResourceImage*>(red);
        ASSERT_NE(m_image, nullptr);
        // The name exists by now: the fixture's constructor, which defines the functor, runs
        // before SetUp.
        ASSERT_TRUE(kernel.run("from Ostrel import giveNode\n"));
    }

    // Runs before the fixture's members are destroyed, so the kernel with its resources is still
    // there. Sprites of a failed test are destroyed too, as they are listed as soon as they are
    // made.
    void TearDown() override
    {
        // The sprites give their image references back while the resources live.
        for (Sprite* sprite : m_sprites)
        {
            sprite->destroy();
        }
    }

    // A compiled sprite of the red image (without `image`, a sprite of no image, not enabled), handed to
    // the script as `name` through a function that answers a `Node`.
    Sprite* sprite(const char* name, bool image = true)
    {
        auto* made = dynamic_cast<Sprite*>(kernel.nodes()->createNode(kernel.str("Sprite")));
        // A fatal assertion needs a function that returns void, so a failure is noted here,
        // nullptr is returned and the callers assert on it.
        EXPECT_NE(made, nullptr);
        if (made == nullptr)
        {
            return nullptr;
        }
        m_sprites.push_back(made);
        made->setName(kernel.str(name));
        if (image)
        {
            made->setImageResource(m_image);
            // Only a sprite with an image is enabled; the bare one stays inactive, and the tests
            // on reference counts rely on that.
            EXPECT_TRUE(made->enable()) << kernel.errors();
        }
        // Must be set before the script line that calls giveNode. It stays set afterwards, so a
        // later giveNode() in a script answers the sprite made last.
        m_given = made;
        EXPECT_TRUE(kernel.run(std::string(name) + " = giveNode()")) << kernel.errors();
        return made;
    }

    // The corners go from the origin along x, then down y and back to x = 0. The comparison is
    // exact, so it suits sizes that are whole numbers.
    static void expectCorners(Sprite* sprite, float width, float height)
    {
        const RenderVertex2D* v = sprite->getVertices();
        EXPECT_EQ(v[0].pos, gx::vec3f(0.f, 0.f, 0.f));
        EXPECT_EQ(v[1].pos, gx::vec3f(width, 0.f, 0.f));
        EXPECT_EQ(v[2].pos, gx::vec3f(width, height, 0.f));
        EXPECT_EQ(v[3].pos, gx::vec3f(0.f, height, 0.f));
    }

    Node* giveNode() { return m_given; }

    ResourceScriptKernel kernel;
    ResourceServiceInterface* m_resources = nullptr;
    ResourceImage* m_image = nullptr;
    std::vector<Sprite*> m_sprites;
    Node* m_given = nullptr;

public:
    // Binds the functor to this fixture. GoogleTest makes a new fixture for each test, so the
    // binding has to be made anew in the constructor.
    SpriteClasses() { Sapline::def_functor("giveNode", this, &SpriteClasses::giveNode, nullptr); }
};
} // namespace

TEST_F(SpriteClasses, ASpriteAnsweredAsNodeIsASpriteWithTheMethodsOfItsBases)
{
    Sprite* hero = sprite("hero");
    ASSERT_NE(hero, nullptr);
    // The type must be Sprite although giveNode is declared to return a Node, and a second call
    // must give the very same Python object. The setters are then tried on methods that come from
    // different bases.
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
    // Read from the engine's object, which shows that the values reached the sprite itself and not
    // only the script's side of it.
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
    // The two flips are set at different times and to different values, so a setter that touched
    // the other axis, or both, would fail one of the two checks.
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
    // Two like sprites, one for each way of setting the size, so that the results can be compared
    // corner by corner.
    Sprite* old = sprite("old");
    Sprite* fresh = sprite("fresh");
    ASSERT_NE(old, nullptr);
    ASSERT_NE(fresh, nullptr);
    // A module of the game's packs, compiled by the project's tool and imported through the pack importer.
    kernel.write("src/resize.py", "def resize(old, fresh):\n"
                                  "    fresh.setCustomSize((10, 20))\n"
                                  "    old.setSpriteSize((10, 20))\n");
    // The order matters: the module is compiled into the directory that is then mounted, and the
    // import below needs both the mount and the module path.
    ASSERT_TRUE(kernel.compile("src", "scripts/Scripts"));
    ASSERT_TRUE(kernel.mountDir("scripts", "scripts"));
    kernel.addModulePath("scripts", {"Scripts"});
    // Cleared after the preparation, so that the count of lines below covers the import and the
    // call alone.
    kernel.logger().clear();
    ASSERT_TRUE(kernel.run("import resize\nresize.resize(old, fresh)\n")) << kernel.errors();
    const std::string errors = kernel.errors();
    // The setSpriteSize call stands on the third line of the module, after the def and the
    // setCustomSize call, and the message has to name that line.
    EXPECT_TRUE(NodeScriptKernel::contains(
        errors, "resize.py[3]: method Sprite::setSpriteSize depricated 'use setCustomSize'"))
        << errors;
    // One line in all: setCustomSize on the line before must not report anything.
    EXPECT_EQ(kernel.logger().countContaining("depricated"), 1u);
    EXPECT_TRUE(old->isActivate());
    // The custom size takes the place of the picture's own 100 × 50.
    EXPECT_EQ(old->getImageSize(), gx::vec2f(10.f, 20.f));
    expectCorners(old, 10.f, 20.f);
    expectCorners(fresh, 10.f, 20.f);
}

TEST_F(SpriteClasses, ScriptsCannotMakeShapesOrSprites)
{
    // The generator's count before the script runs. If no generator is found the lambda gives 0,
    // and the assertion on the second look-up below fails the test.
    const uint32_t made = [this]
    {
        PrototypeGeneratorInterface* generator = nullptr;
        kernel.prototypes()->hasPrototype(kernel.str("Node"), kernel.str("Sprite"), &generator);
        return generator != nullptr ? generator->count() : 0u;
    }();
    // Only a RuntimeError counts as a refusal; another exception would leave the loop and fail the
    // run itself.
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
    // The unchanged count shows that the refused calls did not leave a sprite behind in the
    // engine.
    EXPECT_EQ(generator->count(), made);
}

// The image accessors take and give names; a sprite only takes a resource of its own class.
TEST_F(SpriteClasses, TheImageResourceIsReadAndSetByName)
{
    Sprite* shown = sprite("shown");
    ASSERT_NE(shown, nullptr);
    Sprite* bare = sprite("bare", false);
    ASSERT_NE(bare, nullptr);
    // A resource that does exist but is no image, for the case below in which the look-up succeeds
    // and the class is wrong.
    ASSERT_NE(m_resources->createResource(kernel.str("Fonts"), const_string::none(), kernel.str("font"),
                                          kernel.str("ResourceFont")),
              nullptr);

    // The script keeps this name as a variable, and the last step hands it to the bare sprite:
    // what the getter gives, the setter must take.
    EXPECT_TRUE(kernel.run("name = shown.getImageResource()\n"
                           "check(type(name).__name__ == 'ConstString' and name == 'red')\n"))
        << kernel.errors();
    kernel.logger().clear();
    EXPECT_EQ(kernel.eval("bare.getImageResource() == ''"), "True");
    EXPECT_TRUE(kernel.contains(kernel.textAt(LM_WARNING), "Sprite_getResource bare resource is null"))
        << kernel.textAt(LM_WARNING);

    // A missing name and a resource of another class change nothing.
    for (const char* name : {"nothing", "font"})
    {
        SCOPED_TRACE(name);
        kernel.logger().clear();
        // The setter does not raise: the script runs on, and only the warning tells that the name
        // was not taken.
        ASSERT_TRUE(kernel.run(std::string("shown.setImageResource('") + name + "')")) << kernel.errors();
        EXPECT_TRUE(kernel.contains(kernel.textAt(LM_WARNING),
                                    std::string("Sprite_setResource shown not found resource ") + name))
            << kernel.textAt(LM_WARNING);
        // The sprite keeps its former image, so a wrong name does not leave it without one.
        EXPECT_EQ(shown->getImageResource(), m_image);
    }
    // A found name is taken, without a compile or a reference of the look-up's own.
    const uint32_t references = m_image->countReference();
    ASSERT_TRUE(kernel.run("bare.setImageResource(name)\ncheck(bare.getImageResource() == 'red')\n"))
        << kernel.errors();
    EXPECT_EQ(bare->getImageResource(), m_image);
    // The bare sprite is not enabled, so taking the image adds no reference; a higher count would
    // be one the look-up failed to give back.
    EXPECT_EQ(m_image->countReference(), references);
}

TEST_F(SpriteClasses, ImageSizesAreReadUnderAReferenceOfTheirOwn)
{
    Sprite* shown = sprite("shown");
    ASSERT_NE(shown, nullptr);
    const uint32_t references = m_image->countReference();
    // The size is that of the picture, and the centre is half of it: 100 / 2 = 50 and 50 / 2 = 25.
    EXPECT_EQ(kernel.eval("(tuple(shown.getImageSize()), tuple(shown.getLocalImageCenter()))"),
              "((100.0, 50.0), (50.0, 25.0))");
    // Whatever reference the getters take while they read must be given back before they return.
    EXPECT_EQ(m_image->countReference(), references);

    // Without an image: the line and (0, 0).
    Sprite* bare = sprite("bare", false);
    ASSERT_NE(bare, nullptr);
    kernel.logger().clear();
    // Both getters go on without an image and answer zeros, so a script can unpack the result
    // without a check of its own.
    EXPECT_EQ(kernel.eval("(tuple(bare.getImageSize()), tuple(bare.getLocalImageCenter()))"),
              "((0.0, 0.0), (0.0, 0.0))");
    EXPECT_TRUE(kernel.contains(kernel.errors(), "s_getImageSize sprite bare not setup resource"))
        << kernel.errors();

    // An image that cannot be compiled gives (0, 0) and keeps its count.
    auto* broken = dynamic_cast<ResourceImageDefault*>(
        m_resources->createResource(kernel.str("Images"), const_string::none(), kernel.str("broken"),
                                    kernel.str("ResourceImageDefault")));
    ASSERT_NE(broken, nullptr);
    // No test makes a picture of this name, so the resource exists but its compile has to fail.
    broken->setImagePath(kernel.str("missing.png"));
    bare->setImageResource(broken);
    EXPECT_EQ(kernel.eval("tuple(bare.getImageSize())"), "(0.0, 0.0)");
    // The failed compile must leave neither a reference nor a resource that counts as compiled.
    EXPECT_EQ(broken->countReference(), 0u);
    EXPECT_FALSE(broken->isCompile());
    // The sprite lets go of the broken image before TearDown destroys it.
    bare->setImageResource(nullptr);
}

TEST_F(SpriteClasses, TheWorldImageCentreFollowsAMovedAndScaledParent)
{
    Sprite* shown = sprite("shown");
    ASSERT_NE(shown, nullptr);
    Node* parent = kernel.make("Node", "parent");
    ASSERT_NE(parent, nullptr);
    parent->addChildren(shown);
    kernel.give("parent", parent);
    // The parent has not been moved or scaled yet, so the world centre equals the local one.
    EXPECT_EQ(kernel.eval("tuple(shown.getWorldImageCenter())"), "(50.0, 25.0)");
    ASSERT_TRUE(kernel.run("parent.setLocalPosition((10, 20, 0))\nparent.setScale((2, 2, 1))\n"))
        << kernel.errors();
    // The parent's scale applies first and its position after it: 50 × 2 + 10 = 110 and 25 × 2 +
    // 20 = 70.
    EXPECT_EQ(kernel.eval("tuple(shown.getWorldImageCenter())"), "(110.0, 70.0)");
    // Taken off the parent before TearDown, which destroys the sprite but not the parent, as that
    // is not in its list.
    parent->removeChildren(shown);
}
} // namespace Ostrel::Tests
