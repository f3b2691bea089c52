// The node API's module functions on resources, texts, images and hot-spot masks from real scripts, over
// the real resource manager with resources of a real pack (pictures by ImageMagick, masks by
// tools/make_hitmask.py, resource files by tools/make_metadata.py), the real text manager and the texture
// manager on the recording render system.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/HotSpotImage.h"
#include "Nodes/Sprite.h"
#include "Resources/ImageResourceKernel.h"
#include "Resources/ResourceHIT.h"
#include "Resources/ResourceImageDefault.h"
#include "ScriptAPI/ResourceScriptKernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Ostrel::Tests
{
namespace
{
// A pack of three data blocks: "Block" with the images "hero" (4 x 2, two colours), "villain" (3 x 5) and
// a solid image; "Second" with one image; "Masks" with a mask of 6 x 2.
class ResourceFunctions : public testing::Test
{
protected:
    // Every test starts from this state. The files come first because the mask tool and the two
    // loads read them. A failed ASSERT here makes gtest skip the test body, so no test runs on
    // half a pack.
    void SetUp() override
    {
        // Two 2 x 2 squares joined side by side give the 4 x 2 picture. With two colours, a wrong
        // pixel order would show when the written image is compared.
        kernel.picture("hero.png", "-size 2x2 xc:red xc:lime +append");
        kernel.picture("villain.png", "-size 3x5 xc:blue");
        kernel.picture("extra.png", "-size 1x1 xc:white");
        // One alpha byte for each of the 6 x 2 = 12 pixels. The length must be passed: the data
        // begins with a zero byte, and a string built from the bare literal would end there and be
        // empty.
        kernel.write("pack/mask.alpha", std::string("\x00\x0a\xc8\xff\x00\x00\x00\x80\x10\x20\x30\x40", 12));
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_hitmask.py").string() +
                             "' '" + kernel.dir().str() + "/pack/mask.alpha' 6 2 '" + kernel.dir().str() +
                             "/pack/mask.hit'"),
                  0);
        ASSERT_TRUE(
            kernel.loadResources({imageRecord("hero", "hero.png"), imageRecord("villain", "villain.png"),
                                  "{\"record\": \"Meta_ResourceImageSolid\", \"Name\": \"solid\", \"Type\": "
                                  "\"ResourceImageSolid\", "
                                  "\"Size\": [8, 8], \"Color\": [255, 0, 0, 255]}",
                                  "{\"record\": \"Meta_ResourceHIT\", \"Name\": \"mask\", \"Type\": "
                                  "\"ResourceHIT\", \"FilePath\": "
                                  "\"mask.hit\"}"}))
            << kernel.errors();
        // A second block in the same category lets the visits show that the group alone separates
        // "extra" from the images of "Block".
        ASSERT_TRUE(kernel.loadResources({imageRecord("extra", "extra.png")}, "second.bin", "Second"))
            << kernel.errors();
        // The callbacks below append to this script global and the C++ side reads it back with
        // eval. Later steps clear it in place.
        ASSERT_TRUE(kernel.run("seen = []\n"));
        // Errors are searched as text, so lines left by the loads must not be there to satisfy or
        // spoil a later check.
        kernel.logger().clear();
    }

    ResourceReference* resource(const char* name) const { return kernel.resource(name); }
    // The answer is the value's repr, so a script string comes back with its quotes: 'hero' is
    // compared with "'hero'".
    std::string eval(const std::string& expression) const { return kernel.eval(expression); }
    bool run(const std::string& code) const { return kernel.run(code); }
    std::string errors() const { return kernel.errors(); }

    // gtest builds a new fixture for each test, so resources, reference counts and the log start
    // afresh with this member.
    ResourceScriptKernel kernel;
};
} // namespace

TEST_F(ResourceFunctions, AReferenceLookUpCompilesNothingAndAMissingNameIsNone)
{
    EXPECT_EQ(eval("type(getResourceReference('hero')).__name__"), "'ResourceImageDefault'");
    EXPECT_EQ(eval("str(getResourceReference('hero').getName())"), "'hero'");
    EXPECT_FALSE(resource("hero")->isCompile());
    EXPECT_EQ(resource("hero")->countReference(), 0);
    kernel.logger().clear();
    // An unknown name raises nothing: the expression still evaluates, and the failure shows only
    // as None and a line in the log.
    EXPECT_EQ(eval("getResourceReference('nobody')"), "None");
    EXPECT_NE(errors().find("Ostrel.getResourceReference: not exist resource nobody"), std::string::npos)
        << errors();
    EXPECT_EQ(eval("[hasResource(n) for n in ('hero', 'mask', 'nobody')]"), "[True, True, False]");
    EXPECT_EQ(eval("[validResource(n) for n in ('hero', 'mask', 'nobody')]"), "[True, True, False]");
}

TEST_F(ResourceFunctions, DirectReferencesCountAndNeverTakeAnotherHoldersReference)
{
    // Two compiles and one release leave the script one hold, 2 - 1 = 1, so the resource must
    // still be compiled afterwards. Only the second release brings the count to 0 and ends the
    // compiled state.
    ASSERT_TRUE(run("check(directResourceCompile('hero'))\ncheck(directResourceCompile('hero'))\n"
                    "directResourceRelease('hero')\n"))
        << errors();
    EXPECT_TRUE(resource("hero")->isCompile());
    EXPECT_EQ(resource("hero")->countReference(), 1);
    ASSERT_TRUE(run("directResourceRelease('hero')\n"));
    EXPECT_FALSE(resource("hero")->isCompile());
    // A sprite's reference is its own: releases beyond the script's do not take it.
    auto* sprite = kernel.node<Sprite>("Sprite", "sprite");
    sprite->setImageResource(kernel.resource<ResourceImage>("hero"));
    ASSERT_TRUE(sprite->compile());
    EXPECT_EQ(resource("hero")->countReference(), 1);
    // The script holds nothing at this point. If these calls went straight to the resource's
    // counter, the first would take the sprite's reference, 1 - 1 = 0, and the image would go
    // while the sprite still shows it.
    ASSERT_TRUE(run("directResourceRelease('hero')\ndirectResourceRelease('hero')\n"));
    EXPECT_EQ(resource("hero")->countReference(), 1);
    EXPECT_TRUE(resource("hero")->isCompile());
    EXPECT_EQ(eval("(directResourceCompile('nobody'), directResourceRelease('nobody'))"), "(False, None)");
}

TEST_F(ResourceFunctions, VisitsCallBackForOneCategoryAndGroup)
{
    ASSERT_TRUE(run("visitResources('pack', 'Block', lambda r: seen.append(str(r.getName())))")) << errors();
    // Sorted, because the order of the visit is not part of what is checked. The mask was loaded
    // by the same call as these images but is not among the resources visited for this group.
    EXPECT_EQ(eval("sorted(seen)"), "['hero', 'solid', 'villain']");
    // This callback keeps the resource objects themselves, so the next check also uses them after
    // the visit has returned.
    ASSERT_TRUE(run("seen.clear()\nvisitResources('pack', 'Second', lambda r: seen.append(r))"));
    EXPECT_EQ(eval("[(type(r).__name__, str(r.getName()), str(r.getGroup())) for r in seen]"),
              "[('ResourceImageDefault', 'extra', 'Second')]");
    // A category or a group that no resource has: never called.
    ASSERT_TRUE(run("seen.clear()\nvisitResources('other', 'Block', seen.append)\n"
                    "visitResources('pack', 'Third', seen.append)\n"));
    EXPECT_EQ(eval("seen"), "[]");
    // Only the compiled ones.
    ASSERT_TRUE(run("directResourceCompile('villain')\ndirectResourceCompile('solid')\n"
                    "visitCompiledResources('pack', 'Block', lambda r: seen.append(str(r.getName())))\n"));
    // "hero" was never compiled in this test, so two of the block's three images remain.
    EXPECT_EQ(eval("sorted(seen)"), "['solid', 'villain']");
    // A raising callback is printed; the visit goes on.
    kernel.logger().clear();
    ASSERT_TRUE(
        run("seen.clear()\ndef bad(r):\n    seen.append(str(r.getName()))\n    raise KeyError(r.getName())\n"
            "visitCompiledResources('pack', 'Block', bad)\n"));
    // The callback appends before it raises, so the length counts calls: 2 means that the second
    // resource was reached after the first call had failed.
    EXPECT_EQ(eval("len(seen)"), "2");
    EXPECT_NE(errors().find("KeyError"), std::string::npos) << errors();
}

TEST_F(ResourceFunctions, ACallbackThatChangesTheResourcesNeverBreaksTheWalk)
{
    // Each call creates resources (the table grows and is sorted again), compiles one and releases
    // another: the visit covers the resources of the block when it began, each once.
    ASSERT_TRUE(run("made = 0\n"
                    "def busy(r):\n"
                    "    global made\n"
                    "    seen.append(str(r.getName()))\n"
                    "    for i in range(40):\n"
                    "        createImageResource('made%d' % made, 'pack', 'extra.png')\n"
                    "        made += 1\n"
                    "    directResourceCompile('extra')\n"
                    "    directResourceRelease('villain')\n"
                    "visitResources('pack', '', busy)\n"))
        << errors();
    // The three images are in "Block" and "extra" is in "Second", so the empty group has nothing
    // yet and busy is not called. That leaves made at 0 for the count below.
    EXPECT_EQ(eval("seen"), "[]") << "made ones are of the empty group";
    ASSERT_TRUE(run("visitResources('pack', 'Block', busy)\n")) << errors();
    // Comparing the whole list, not a set, also catches a resource visited twice while the table
    // grew.
    EXPECT_EQ(eval("sorted(seen)"), "['hero', 'solid', 'villain']");
    // Three calls make 40 resources each, 3 x 40 = 120, named made0 to made119.
    EXPECT_EQ(eval("made"), "120");
    EXPECT_EQ(eval("hasResource('made119')"), "True");
    // The compiled visit asks the flag again when it calls: a resource released by an earlier call is
    // left out.
    ASSERT_TRUE(run("seen.clear()\ndirectResourceCompile('hero')\ndirectResourceCompile('villain')\n"
                    "def releasing(r):\n"
                    "    seen.append(str(r.getName()))\n"
                    "    directResourceRelease('hero')\n    directResourceRelease('villain')\n"
                    "visitCompiledResources('pack', 'Block', releasing)\n"))
        << errors();
    // Whichever of the two is visited first releases both, so the other is no longer compiled when
    // its turn comes. The order is left open, so the length is checked and not the name.
    EXPECT_EQ(eval("len(seen)"), "1");
}

TEST_F(ResourceFunctions, TextsAndTheDefaultFontName)
{
    // An empty entry is enough, since existText is asked only about the key.
    kernel.texts()->addTextEntry(kernel.str("ID_HELLO"), TextEntry());
    EXPECT_EQ(eval("(existText('ID_HELLO'), existText('ID_NONE'))"), "(True, False)");
    ASSERT_TRUE(run("setDefaultResourceFontName('Serif')"));
    EXPECT_EQ(eval("str(getDefaultResourceFontName())"), "'Serif'");
    // Read from the text manager as well, to show that the script's setter reached it and not just
    // a value of its own.
    EXPECT_EQ(kernel.texts()->getDefaultResourceFontName(), "Serif");
}

TEST_F(ResourceFunctions, AnImageIsWrittenIntoTheUserGroupAsItsPixels)
{
    ASSERT_TRUE(run("writeImageToFile('hero', 'shot.png')")) << errors();
    EXPECT_EQ(errors().find("saveImage"), std::string::npos) << errors();
    const std::string shot = kernel.dir().str() + "/user/shot.png";
    ASSERT_TRUE(std::filesystem::exists(shot));
    // The decoded pixels are compared, not the files, because two PNG files with equal pixels can
    // differ in their bytes. Both are turned into 8-bit RGBA and printed as hex without spaces or
    // line ends.
    EXPECT_EQ(captureOutput("convert '" + shot + "' -depth 8 rgba:- | od -An -tx1 | tr -d ' \\n'"),
              captureOutput("convert '" + kernel.dir().str() +
                            "/pack/hero.png' -depth 8 rgba:- | od -An -tx1 | tr -d ' \\n'"));
    // The raw pixels carry no dimensions: a 4 x 2 and an 8 x 1 picture can give the same 32 bytes,
    // so the size needs its own check.
    EXPECT_EQ(captureOutput("identify -format '%w %h' '" + shot + "'"), "4 2");
    // The reference taken for the texture is given back.
    EXPECT_EQ(resource("hero")->countReference(), 0);
    EXPECT_FALSE(resource("hero")->isCompile());
}

TEST_F(ResourceFunctions, WhatCannotBeWrittenGivesItsLineAndWritesNothing)
{
    // The rows stop at different points: no such resource, a resource of another type, an image
    // without a texture, and a good image with a path outside the group.
    const struct
    {
        const char* call;
        const char* line;
    } cases[] = {
        {"writeImageToFile('nobody', 'a.png')", "Error: Image resource not getting 'nobody'"},
        {"writeImageToFile('mask', 'b.png')",
         "writeImageToFile: resource 'mask' is not an image (ResourceHIT)"},
        {"writeImageToFile('solid', 'c.png')", "writeImageToFile: image 'solid' has no texture"},
        {"writeImageToFile('hero', '../escaped.png')", "refused path '../escaped.png' outside group"},
        {"writeImageToFile('hero', '/tmp/absolute.png')", "refused path '/tmp/absolute.png' outside group"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Cleared in each round, so that a line from an earlier row cannot satisfy this one.
        kernel.logger().clear();
        // The script itself succeeds: a refused write is reported in the log and not raised as an
        // exception.
        ASSERT_TRUE(run(c.call));
        EXPECT_NE(errors().find(c.line), std::string::npos) << errors();
        // The count must be 0 on the failing paths too, including the two rows where "hero" is a
        // good image and only the path is refused.
        EXPECT_EQ(resource("hero")->countReference(), 0);
        EXPECT_EQ(resource("solid")->countReference(), 0);
    }
    // From the "user" folder, "../escaped.png" would land here, one level up.
    EXPECT_FALSE(std::filesystem::exists(kernel.dir().path() / "escaped.png"));
    EXPECT_TRUE(std::filesystem::is_empty(kernel.dir().path() / "user"));
}

TEST_F(ResourceFunctions, AnImageResourceIsMadeOrGivenItsNewFile)
{
    ASSERT_TRUE(run("createImageResource('made', 'pack', 'villain.png')")) << errors();
    auto* made = kernel.resource<ResourceImageDefault>("made");
    // The pointer is used throughout the rest of the test, so a missing resource has to end it
    // here.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getCategory(), "pack");
    // Creating a resource takes no reference. The first one comes from the sprite below, which is
    // why the count at the end is exactly 1.
    EXPECT_EQ(made->countReference(), 0);
    // A sprite shows it.
    auto* sprite = kernel.node<Sprite>("Sprite", "sprite");
    kernel.give("sprite", sprite);
    ASSERT_TRUE(run("sprite.setImageResource('made')\ncheck(sprite.compile())\n")) << errors();
    // villain.png is 3 x 5, and the numbers come back as floats.
    EXPECT_EQ(eval("tuple(sprite.getImageSize())"), "(3.0, 5.0)");
    ASSERT_NE(made->getTexture(), nullptr);
    // An existing one, in use, takes the new file at once.
    ASSERT_TRUE(run("createImageResource('made', 'pack', 'hero.png')")) << errors();
    // The same pointer is read after the second call: the existing object changes in place, from 3
    // x 5 to 4 x 2, so the sprite that holds it needs no new assignment.
    EXPECT_EQ(made->getFilePath(), "hero.png");
    EXPECT_TRUE(made->isCompile());
    EXPECT_EQ(made->getSize(), gx::vec2f(4.f, 2.f));
    EXPECT_NE(made->getTexture(), nullptr);
    EXPECT_EQ(made->countReference(), 1) << "the sprite's";
    // A resource of that name of another type is refused.
    kernel.logger().clear();
    ASSERT_TRUE(run("createImageResource('mask', 'pack', 'hero.png')"));
    EXPECT_NE(
        errors().find("createImageResource: resource 'mask' is ResourceHIT, not a ResourceImageDefault"),
        std::string::npos)
        << errors();
    // The refusal must leave no reference behind on the mask that was looked up.
    EXPECT_EQ(resource("mask")->countReference(), 0);
}

TEST_F(ResourceFunctions, MovieAndContainerLookUpsOfAnotherKindOfResourceGiveTheirLineAndCompileNothing)
{
    // Each row has a call, the repr of its neutral answer (0.0, False or None) and the line that
    // names the type found and the type wanted.
    const struct
    {
        const char* call;
        const char* answer;
        const char* line;
    } cases[] = {
        {"getMovieDuration('hero')", "0.0",
         "getMovieDuration: resource 'hero' is ResourceImageDefault, not a ResourceMovie"},
        {"hasMovieSlot('hero', 'x')", "False",
         "hasMovieSlot: resource 'hero' is ResourceImageDefault, not a ResourceMovie"},
        {"hasMovieSocket('mask', 'x')", "False",
         "hasMovieSocket: resource 'mask' is ResourceHIT, not a ResourceMovie"},
        {"getNullObjectsFromResourceVideo('hero')", "None",
         "getNullObjectsFromResourceVideo: resource 'hero' is ResourceImageDefault, not a ResourceMovie"},
        {"visitResourceEmitterContainer('villain')", "None",
         "visitResourceEmitterContainer: resource 'villain' is ResourceImageDefault, not a "
         "ResourceEmitterContainer"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        kernel.logger().clear();
        EXPECT_EQ(eval(c.call), c.answer);
        EXPECT_NE(errors().find(c.line), std::string::npos) << errors();
        // The log must not mention a texture being created, which would mean that the image was
        // compiled before its type was checked.
        EXPECT_EQ(errors().find("texture create"), std::string::npos) << errors();
        // All three are checked after each row, not only the one named in the call.
        for (const char* name : {"hero", "villain", "mask"})
        {
            EXPECT_EQ(resource(name)->countReference(), 0) << name;
            EXPECT_FALSE(resource(name)->isCompile()) << name;
        }
    }
}

TEST_F(ResourceFunctions, AHotSpotMaskSizeIsTheCompiledMasks)
{
    auto* spot = kernel.node<HotSpotImage>("HotSpotImage", "spot");
    spot->setResourceHIT(kernel.resource<ResourceHIT>("mask"));
    kernel.give("spot", spot);
    // The mask is already assigned but the node is not compiled, so the size is still zero and not
    // 6 x 2.
    EXPECT_EQ(eval("tuple(getHotSpotImageSize(spot))"), "(0.0, 0.0)") << "not compiled";
    ASSERT_TRUE(spot->compile()) << errors();
    EXPECT_EQ(eval("tuple(getHotSpotImageSize(spot))"), "(6.0, 2.0)");
    // None is accepted in place of a node and gives the same zero size, without an exception.
    EXPECT_EQ(eval("tuple(getHotSpotImageSize(None))"), "(0.0, 0.0)");
}
} // namespace Ostrel::Tests
