// The helper functions' texts, the application's switches, the cursor, the diagnostics of the binding
// layer and the helper API's registration and end, from real scripts over the real text service, the
// game, the texture service and the test application and platform.

#include "ScriptAPI/HelperApiKernel.h"

#include "Nodes/Node.h"
#include "Services/RenderTextureServiceInterface.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
namespace
{
class HelperTexts : public testing::Test, public HelperApiKernel
{
protected:
    void addEntry(const char* key, const std::string& text)
    {
        TextEntry entry;
        entry.text = text;
        texts()->addTextEntry(kernel.str(key), entry);
    }
};
} // namespace

TEST_F(HelperTexts, TextsByKeyCountBytesAndConvert)
{
    addEntry("greet", "Gr\xc3\xbc\xc3\x9f"
                      "e \xe2\x82\xac");
    const struct
    {
        const char* expression;
        const char* result;
    } cases[] = {
        {"getTextByKey('greet') == 'Grüße €'", "True"},
        {"getTextCharCountByKey('greet')", "11"},
        {"addText('added', 'héllo', 'Arial', 1.5, 2.0)", "True"},
        {"(getTextByKey('added'), getTextCharCountByKey('added'))", "('héllo', 6)"},
        {"utf8ToUnicode(b'gr\\xc3\\xbc') == 'grü'", "True"},
        {"utf8ToUnicode('grü') == 'grü'", "True"},
        {"utf8ToUnicode(unicodeToUtf8('Grüße €')) == 'Grüße €'", "True"},
        {"type(unicodeToUtf8('x')).__name__", "'str'"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    }
    EXPECT_EQ(errors(), "");
    const TextEntry& added = texts()->getTextEntry(kernel.str("added"));
    EXPECT_EQ(added.font, kernel.str("Arial"));
    EXPECT_EQ(added.charOffset, 1.5f);
    EXPECT_EQ(added.lineOffset, 2.f);

    // A missing key: the empty text and 0, after the text service's line.
    EXPECT_EQ(eval("(getTextByKey('missing'), getTextCharCountByKey('missing'))"), "('', 0)");
    EXPECT_TRUE(
        logged("TextManager::getTextEntry: TextManager can't find string associated with key - 'missing'"));

    // A text that is not UTF-8 fails the call after its line; a text that does not convert is not added.
    addEntry("broken", "\xff\xfe");
    const std::string log = failing("getTextByKey('broken')");
    EXPECT_TRUE(contains(log, "Ostrel.getTextByKey invalid text key broken convert")) << log;
    EXPECT_TRUE(contains(log, "invalid method call 'getTextByKey'")) << log;
    // Bytes that are not UTF-8 give the empty text, after the unicode system's line.
    kernel.logger().clear();
    EXPECT_EQ(eval("utf8ToUnicode(b'\\xff\\xfe')"), "''");
    EXPECT_TRUE(logged("Win32UnicodeSystem::utf8ToUnicode")) << errors();
}

TEST_F(HelperTexts, TheLanguagePackIsTheGamesLocale)
{
    game->setLanguagePack(kernel.str("de"));
    EXPECT_EQ(eval("(str(getLanguagePack()), type(getLanguagePack()).__name__)"), "('de', 'ConstString')");
}

TEST_F(HelperTexts, TheSwitchesReachTheApplicationAndTheCursorGoesInWindowPixels)
{
    PlayerTestApplication& application = kernel.application;
    ASSERT_TRUE(run("setVSync(True)\nsetCursorMode(True)\nsetParticlesEnabled(False)\n")) << errors();
    EXPECT_TRUE(application.getVSync());
    EXPECT_TRUE(application.getCursorMode());
    EXPECT_FALSE(application.getParticlesEnabled());
    EXPECT_EQ(eval("(getVSync(), getCursorMode(), setCursorIcon('hand'))"), "(True, True, True)");
    EXPECT_EQ(application.getCursorIcon(), kernel.str("hand"));
    ASSERT_TRUE(run("setVSync(False)\nsetCursorMode(False)\nsetParticlesEnabled(True)\n")) << errors();
    EXPECT_EQ(eval("(getVSync(), getCursorMode())"), "(False, False)");
    EXPECT_TRUE(application.getParticlesEnabled());

    // Content 1024 x 768 shown in a 512 x 384 window: the platform gets half the point.
    application.content = Resolution(1024, 768);
    application.window = Resolution(512, 384);
    ASSERT_TRUE(run("setCursorPosition((300, 100))\n")) << errors();
    ASSERT_EQ(platform.cursor.size(), 1u);
    EXPECT_EQ(platform.cursor.back(), gx::vec2f(150.f, 50.f));
    // A point with no whole pixel does not reach the platform either.
    for (const char* point : {"(float('nan'), 1)", "(1, float('inf'))", "(1e30, 1)"})
    {
        kernel.logger().clear();
        ASSERT_TRUE(run(std::string("setCursorPosition(") + point + ")\n")) << errors();
        EXPECT_TRUE(logged("setCursorPosition: invalid point")) << point;
    }
    EXPECT_EQ(platform.cursor.size(), 1u);
    // No content size: nothing reaches the platform.
    application.content = Resolution(0, 0);
    ASSERT_TRUE(run("setCursorPosition((300, 100))\n")) << errors();
    EXPECT_EQ(platform.cursor.size(), 1u);
    EXPECT_TRUE(logged("setCursorPosition: the content resolution is empty"));
}

TEST_F(HelperTexts, TheDiagnosticsOfTheBindingLayer)
{
    // The textures of the cache by file name, as names.
    RenderTextureServiceInterface* textures = kernel.textures();
    RenderTexturePtr first = textures->createTexture(4, 4, 4, PF_A8R8G8B8, 4, 4);
    RenderTexturePtr second = textures->createTexture(8, 8, 4, PF_A8R8G8B8, 8, 8);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setFileName(kernel.str("images/a.png"));
    second->setFileName(kernel.str("images/b.png"));
    textures->cacheFileTexture(kernel.str("images/a.png"), first);
    textures->cacheFileTexture(kernel.str("images/b.png"), second);
    // Besides the render service's own null texture.
    EXPECT_EQ(eval("sorted(str(t) for t in textures())"), "['__null__', 'images/a.png', 'images/b.png']");
    EXPECT_EQ(eval("{type(t).__name__ for t in textures()}"), "{'ConstString'}");
    first = nullptr;
    EXPECT_EQ(eval("sorted(str(t) for t in textures())"), "['__null__', 'images/b.png']");

    Node* node = kernel.make("Node", "node");
    ASSERT_NE(node, nullptr);
    kernel.give("node", node);
    EXPECT_EQ(eval("(is_class(node), is_class(vec2f(1, 2)), is_class(1), is_class(None))"),
              "(True, True, False, False)");
    EXPECT_EQ(eval("is_wrap(node)"), "True");
    node->destroy();
    EXPECT_EQ(eval("(is_wrap(node), is_wrap(1))"), "(False, False)") << errors();

    ASSERT_TRUE(run("import sys\n"
                    "o = object()\n"
                    "a = getrefcount(o)\n"
                    "keep = [o, o]\n"
                    "check(getrefcount(o) == a + 2)\n"
                    "check(getrefcount(o) >= sys.getrefcount(o))\n"))
        << errors();
    EXPECT_EQ(eval("(objects(), objects() is objects(), watchdog('frame'))"), "([], False, 0.0)");
}

// A name given to "addGlobalModule" is a built-in of every module, one imported later included.
TEST_F(HelperTexts, AGlobalModuleNameIsSeenByAnotherModule)
{
    ASSERT_TRUE(run("addGlobalModule('sharedThing', {'answer': 42})\n")) << errors();
    kernel.write("srcother/other.py", "def get():\n    return sharedThing['answer']\n");
    ASSERT_TRUE(kernel.compile("srcother", "other/Scripts"));
    ASSERT_TRUE(kernel.mountDir("other", "other"));
    kernel.addModulePath("other", {"Scripts"});
    EXPECT_EQ(eval("__import__('other').get()"), "42") << errors();
}

// After the helper API's end the holder's functions fail without reaching it; the plain functions go on.
TEST_F(HelperTexts, TheHoldersEndDetachesItsFunctions)
{
    EXPECT_FALSE(registerHelperApi(kernel.provider()));
    EXPECT_TRUE(logged("registerHelperApi the helper API is registered already"));
    unregisterHelperApi();
    EXPECT_EQ(getHelperScriptMethod(), nullptr);
    const std::string log = failing("rand(10)");
    EXPECT_TRUE(contains(log, "invalid method call 'rand'")) << log;
    EXPECT_EQ(eval("xy(perp((1, 2)))"), "(-2.0, 1.0)");
    // Registered again, the functions reach the new holder.
    ASSERT_TRUE(registerHelperApi(kernel.provider())) << errors();
    // `__main__` still holds the functions it took from the module before.
    EXPECT_EQ(eval("__import__('Ostrel').rand(0)"), "0") << errors();
}

// Wrong argument counts raise the count texts of the holder functions and of the plain functions.
TEST_F(HelperTexts, WrongArgumentCountsRaiseTheirTexts)
{
    const std::string holder = failing("sqrtf(4, 5)");
    EXPECT_TRUE(contains(holder, "invalid method call args is not equal 2 != 1 in 'sqrtf'")) << holder;
    const std::string plain = failing("perp()");
    EXPECT_TRUE(contains(plain, "invalid function call 'perp' args is not equal 0 != 1")) << plain;
    EXPECT_EQ(eval("sqrtf(4)"), "2.0");
}
} // namespace Ostrel::Tests
