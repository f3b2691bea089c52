// Resource packs made by the tool's pack mode, as folders and as zips of stored entries: mounting, the
// description, script folders handed to the script service, resource files through the resource manager
// and text files through the text service, and the ways a pack fails.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Metadata/LoaderServiceInterface.h"
#include "Kernel/Core/Notification.h"
#include "Services/PrototypeGenerator.h"
#include "Services/PrototypeServiceInterface.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/TextServiceInterface.h"
#include "Metadata/LoaderEngine.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/ResourcePak.h"
#include "Resources/TestResources.h"
#include "ScriptTestKernel.h"
#include "Services/Consts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The resource the packs describe: it keeps the file path of its image record.
class PackImageResource final : public CountingResource
{
public:
    // Accepts just the image record: the cast yields null for a record of another type and for a
    // null pointer, and then the load is refused and filePath stays empty. With a matching record
    // the resource keeps the path as the pack wrote it, such as "Images/a1.png", without opening
    // that file.
    bool _loader(const Varnex::Metadata* meta) override
    {
        const auto* record = dynamic_cast<const Quorbin::Meta_DataBlock::Meta_ResourceImageDefault*>(meta);
        if (record == nullptr)
        {
            return false;
        }
        filePath = record->get_FilePath();
        return true;
    }
    // Empty until _loader has succeeded; LoadAndApply compares it with the path built by block.
    const_string filePath;
};

// The real loader service, counting the files it is asked for.
class CountingLoader final : public ServiceBase<LoaderServiceInterface>
{
public:
    // Borrows the real loader without owning it, so the fixture deletes this wrapper first and
    // destroys the engine afterwards.
    explicit CountingLoader(LoaderServiceInterface* real) : m_real(real) {}
    bool load(const const_string& category, const const_string& path, Varnex::Metadata* root,
              bool& fileExists) override
    {
        // Counted before the call is passed on, so a load that fails counts as well.
        ++calls;
        return m_real->load(category, path, root, fileExists);
    }
    // Total over the life of the fixture. It is not set back between loads, so a test compares it
    // with the sum of its calls.
    int calls = 0;

private:
    LoaderServiceInterface* m_real;
};

// The real script service, keeping the module paths it is given.
class PathRecordingScript final : public ServiceBase<ScriptServiceInterface>
{
public:
    // Borrows the kernel's script service; deleting the wrapper leaves that service alive.
    explicit PathRecordingScript(ScriptServiceInterface* real) : m_real(real) {}

    // One pair per addModulePath call, in call order: the group name and the list given for it. A
    // call with an empty list still adds a pair, which is how a test tells "called with nothing"
    // from "not called".
    std::vector<std::pair<std::string, std::vector<std::string>>> paths;

    bool initialize() override { return m_real->initialize(); }
    void finalize() override { m_real->finalize(); }
    void setWrapper(const const_string& type, ScriptClassInterface* wrapper) override
    {
        m_real->setWrapper(type, wrapper);
    }
    PyObject* wrap(const const_string& type, Scriptable* scriptable) override
    {
        return m_real->wrap(type, scriptable);
    }
    void addModulePath(const const_string& group, const TVectorConstString& list) override
    {
        // The paths are copied into std::string so that a test can compare the whole list by value
        // with plain literals.
        std::vector<std::string> texts;
        for (const const_string& path : list)
        {
            texts.emplace_back(path.c_str());
        }
        paths.emplace_back(group.c_str(), texts);
        // The call still has to reach the real service after it is recorded; without it the import
        // of packmod in LoadAndApply would not find the pack's script folder.
        m_real->addModulePath(group, list);
    }
    PyObject* importModule(const const_string& name) override { return m_real->importModule(name); }
    void setCurrentModule(PyObject* module) override { m_real->setCurrentModule(module); }
    void addGlobalModule(const char* name, PyObject* object) override
    {
        m_real->addGlobalModule(name, object);
    }
    void removeGlobalModule(const char* name) override { m_real->removeGlobalModule(name); }
    PyObject* getModuleFunction(PyObject* module, const char* name) override
    {
        return m_real->getModuleFunction(module, name);
    }
    void callFunctionVA(PyObject* callable, const char* format, va_list values) override
    {
        m_real->callFunctionVA(callable, format, values);
    }
    PyObject* askFunctionVA(PyObject* callable, const char* format, va_list values) override
    {
        return m_real->askFunctionVA(callable, format, values);
    }
    // The arguments behind "..." cannot be handed to another variadic function as they are, so
    // they are gathered in a va_list and go to the real service's callFunctionVA.
    void callFunction(PyObject* callable, const char* format, ...) override
    {
        va_list values;
        va_start(values, format);
        m_real->callFunctionVA(callable, format, values);
        va_end(values);
    }
    PyObject* askFunction(PyObject* callable, const char* format, ...) override
    {
        va_list values;
        va_start(values, format);
        // The result is held in a local because va_end has to run before the function returns.
        PyObject* result = m_real->askFunctionVA(callable, format, values);
        va_end(values);
        return result;
    }
    Entity* createEntity(const const_string& type, const const_string& prototype,
                         PyObject* generator) override
    {
        return m_real->createEntity(type, prototype, generator);
    }
    bool stringize(PyObject* object, const_string& out) override { return m_real->stringize(object, out); }

private:
    ScriptServiceInterface* m_real;
};

// A data block of image resources of the test class.
std::string block(const std::string& name, const std::vector<std::string>& resources)
{
    // Builds the JSON text of one block. For example, block("First", {"a1"}) gives a
    // Meta_DataBlock named First with one ResourceImageDefault named a1, of type PackImage and
    // with the file path Images/a1.png. The names go in without escaping, so they must not hold
    // quotes or backslashes.
    std::string json = R"({"record": "Meta_DataBlock", "Name": ")" + name + R"(", "Resources": [)";
    for (size_t index = 0; index != resources.size(); ++index)
    {
        // The comma goes in front of the second and later records, so the list has no trailing
        // comma, which JSON forbids. The first literal is wrapped in std::string because two plain
        // character pointers cannot be joined with "+".
        json += (index == 0 ? "" : ", ") + std::string(R"({"record": "ResourceImageDefault", "Name": ")") +
                resources[index] + R"(", "Type": "PackImage", "FilePath": "Images/)" + resources[index] +
                R"(.png"})";
    }
    // Closes the list and the object; with no resource names the list is simply empty.
    return json + "]}";
}

// A pack with a script folder, three resource files and two text files (one written by the tool, one
// given as it is).
std::string fullPack()
{
    // In these raw literals a backslash reaches the JSON as written: the \n in HELLO is an escape
    // that the JSON reader turns into a line break, and \" keeps the quotes of the given XML
    // inside its JSON string. The order of the files matters, since LoadAndApply checks that they
    // are listed and created in this order.
    return R"({"description": "pak.bin",
        "scripts": [{"path": "Scripts", "source": "src"}],
        "resources": [{"path": "Resources/first.bin", "desc": )" +
           block("First", {"a1", "a2"}) + R"(},
                      {"path": "Resources/second.bin", "desc": )" +
           block("Second", {"b1"}) + R"(},
                      {"path": "Resources/third.bin", "desc": )" +
           block("Third", {"c1"}) + R"(}],
        "texts": [{"path": "Texts/tool.xml", "entries": [
                      {"Key": "HELLO", "Value": "two\nlines & <more>", "Font": "big", "CharOffset": "1.5"}]},
                  {"path": "Texts/given.xml", "text": "<Texts><Text Key=\"GIVEN\" Value=\"as is\" LineOffset=\"2\"/></Texts>"}]
    })";
}

// Sets up the services that a pack needs around a script test kernel, with counting or recording
// wrappers in place of the loader and script services. A test writes a pack with makePack,
// describes it with pak, then calls load and apply and looks at the wrappers, the managers and the
// log.
class PakFixture : public ::testing::Test
{
protected:
    PakFixture()
    {
        createLoaderEngine(&realLoader);
        // The engine gets the provider directly, because what is registered as "LoaderService"
        // below is the wrapper and not the engine itself.
        realLoader->setServiceProvider(kernel.provider());
        loader = new CountingLoader(realLoader);
        kernel.provider()->registerService("LoaderService", loader);
        scripts = new PathRecordingScript(kernel.script());
        // The kernel has its own script service under this name, so that one is taken out before
        // the wrapper goes in. The wrapper passes its calls on to the same service.
        kernel.provider()->unregisterService("ScriptService");
        kernel.provider()->registerService("ScriptService", scripts);
        createTextManager(&texts);
        kernel.provider()->registerService("TextService", texts);
        createNotificationService(&notification);
        kernel.provider()->registerService("NotificationService", notification);
        createConsts(&consts);
        kernel.provider()->registerService("Consts", consts);
        // Runs before c_Resource is read for the prototype below.
        consts->initialize();
        createPrototypeManager(&prototypes);
        kernel.provider()->registerService("PrototypeService", prototypes);
        // The name PackImage has to equal the "Type" that block writes into its records: it links
        // a record in a pack to the class that is created for it. The generator is handed over
        // here and the fixture does not delete it.
        prototypes->addPrototype(consts->c_Resource, kernel.str("PackImage"),
                                 new ResourcePrototypeGenerator<PackImageResource>(kernel.provider()));
        createResourceManager(&resources);
        kernel.provider()->registerService("ResourceService", resources);
        // The source folder that fullPack names in its "scripts" entry. LoadAndApply imports
        // packmod from the pack and reads ANSWER back.
        kernel.write("src/packmod.py", "ANSWER = 42\n");
    }

    // Takes the services down in the reverse order of the constructor, so that one set up later is
    // gone before those it may use. Each is unregistered before it is destroyed, which keeps the
    // provider from handing out a dead pointer.
    ~PakFixture() override
    {
        kernel.provider()->unregisterService("ResourceService");
        destroyResourceManager(resources);
        kernel.provider()->unregisterService("PrototypeService");
        destroyPrototypeManager(prototypes);
        kernel.provider()->unregisterService("Consts");
        destroyConsts(consts);
        kernel.provider()->unregisterService("NotificationService");
        destroyNotificationService(notification);
        kernel.provider()->unregisterService("TextService");
        destroyTextManager(texts);
        kernel.provider()->unregisterService("ScriptService");
        // Puts the kernel's own script service back, because the kernel is destroyed after this
        // body and should find its registration as it was.
        kernel.provider()->registerService("ScriptService", kernel.script());
        delete scripts;
        kernel.provider()->unregisterService("LoaderService");
        delete loader;
        // Comes after the wrapper is deleted, since the wrapper holds a pointer to this engine.
        destroyLoaderEngine(realLoader);
    }

    // Writes the pack with the tool: a folder, or a zip when `output` ends in ".zip".
    bool makePack(const std::string& json, const std::string& output)
    {
        // The same file is overwritten by each call, so a test can make several packs one after
        // the other as long as their outputs differ.
        kernel.write("desc.json", json);
        // An exit status of zero counts as success. The paths stand in single quotes for the
        // shell, so the folder and the output name must not contain one.
        return runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_metadata.py").string() +
                          "' pack '" + kernel.dir().str() + "/desc.json' -o '" + kernel.dir().str() + "/" +
                          output + "'") == 0;
    }

    // The pack's location as the game gives it: folders with their trailing separator.
    std::string location(const std::string& output) const
    {
        const std::string full = kernel.dir().str() + "/" + output;
        // "packs/Game" becomes "<folder>/packs/Game/", while "packs/Game.zip" stays
        // "<folder>/packs/Game.zip". The expected error lines are built with this function too, so
        // the separator shows up in them.
        return output.ends_with(".zip") ? full : full + "/";
    }

    ResourcePak pak(const char* name, const std::string& output, const char* type)
    {
        // The description name is fixed to pak.bin, so a pack made with another "description"
        // would not load through this helper. The locale is "en", the platform is empty and
        // preload is true, as LoadAndApply checks through the getters. The last argument is the
        // test folder, which appears as the first path in the mount error.
        return ResourcePak(kernel.provider(), kernel.str(name), kernel.str(type), kernel.str("en"),
                           const_string::none(), kernel.str("pak.bin"), kernel.str(location(output).c_str()),
                           true, kernel.folder(kernel.dir().path()));
    }

    // Looks a resource up by name and gives null when the manager does not have it, so tests can
    // also check that a resource was not created. The static_cast relies on the packs here giving
    // their resources the type PackImage, which the fixture's prototype makes as
    // PackImageResource.
    PackImageResource* image(const char* name) const
    {
        ResourceReference* resource = nullptr;
        return resources->hasResource(kernel.str(name), &resource) ? static_cast<PackImageResource*>(resource)
                                                                   : nullptr;
    }

    std::vector<std::string> errors() const { return kernel.linesAt(LM_ERROR); }

    // Compares whole lines, not parts of them, and accepts a logged line with or without its
    // closing line break, so callers write the text without one.
    bool hasError(const std::string& line) const
    {
        for (const std::string& error : errors())
        {
            if (error == line || error == line + "\n")
            {
                return true;
            }
        }
        return false;
    }

    // Declared first, so it exists before the constructor body uses it and is destroyed after the
    // destructor body has unregistered the services.
    ScriptTestKernel kernel;
    // The engine behind the counting wrapper. The fixture creates and destroys it, as it does the
    // text, notification, consts, prototype and resource objects below.
    LoaderServiceInterface* realLoader = nullptr;
    CountingLoader* loader = nullptr;
    PathRecordingScript* scripts = nullptr;
    TextServiceInterface* texts = nullptr;
    NotificationServiceInterface* notification = nullptr;
    Consts* consts = nullptr;
    PrototypeServiceInterface* prototypes = nullptr;
    ResourceServiceInterface* resources = nullptr;
};

// The parameter is the file group type, "dir" or "zip". It chooses the output that the tool writes
// and is also the type given to ResourcePak.
class PakKindTest : public PakFixture, public ::testing::WithParamInterface<const char*>
{
};
} // namespace

// load mounts the pack under its name, reads its description and hands its script folder to the script
// service, whose import then finds the pack's compiled module; apply creates the resources of each file
// in order (category: the pack, group: the data block) and then reads the text files.
TEST_P(PakKindTest, LoadAndApply)
{
    const std::string type = GetParam();
    // The ending of the output name decides what the tool makes, so it has to agree with the type:
    // a "zip" pack needs the .zip name.
    const std::string output = type == "zip" ? "packs/Game.zip" : "packs/Game";
    ASSERT_TRUE(makePack(fullPack(), output));
    ResourcePak game = pak("Game", output, type.c_str());
    EXPECT_TRUE(game.isPreload());
    EXPECT_EQ(game.getName(), "Game");
    EXPECT_EQ(game.getLocale(), "en");
    EXPECT_TRUE(game.getPlatform().empty());

    ASSERT_TRUE(game.load()) << kernel.logger().text();
    EXPECT_TRUE(kernel.fileService()->hasFileGroup(kernel.str("Game")));
    EXPECT_EQ(kernel.fileService()->getFileGroup(kernel.str("Game"))->getType(), type.c_str());
    ASSERT_EQ(scripts->paths.size(), 1u);
    EXPECT_EQ(scripts->paths[0].first, "Game");
    // The folder is handed on as the pack names it, relative to the pack's group, and not as a
    // full path.
    EXPECT_EQ(scripts->paths[0].second, std::vector<std::string>{"Scripts"});
    // Resource files and text files go into one list, so a single comparison covers the contents
    // and the order of both.
    std::vector<std::string> listed;
    for (const ResourcePak::FileEntry& entry : game.getResourcesDesc())
    {
        EXPECT_EQ(entry.pak, "Game");
        listed.emplace_back(entry.path.c_str());
    }
    for (const ResourcePak::FileEntry& entry : game.getTextsDesc())
    {
        EXPECT_EQ(entry.pak, "Game");
        listed.emplace_back(entry.path.c_str());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Resources/first.bin", "Resources/second.bin",
                                                "Resources/third.bin", "Texts/tool.xml", "Texts/given.xml"}));

    PyObject* module = kernel.script()->importModule(kernel.str("packmod"));
    ASSERT_NE(module, nullptr) << kernel.logger().text();
    // Returns a new reference, which the Py_DECREF below gives back once the value has been read.
    PyObject* answer = PyObject_GetAttrString(module, "ANSWER");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(PyLong_AsLong(answer), 42);
    Py_DECREF(answer);

    // Checked between load and apply: load merely lists the text files, and their entries appear
    // when apply reads them.
    EXPECT_FALSE(texts->existText(kernel.str("HELLO"), nullptr));
    ASSERT_TRUE(game.apply()) << kernel.logger().text();
    const std::vector<std::pair<const char*, const char*>> made = {
        {"a1", "First"}, {"a2", "First"}, {"b1", "Second"}, {"c1", "Third"}};
    // Starting at zero also requires the first id to be above zero; each later id must be greater
    // than the one before it.
    uint32_t previousId = 0;
    for (const auto& [name, group] : made)
    {
        PackImageResource* resource = image(name);
        ASSERT_NE(resource, nullptr) << name;
        EXPECT_EQ(resource->getCategory(), "Game") << name;
        EXPECT_EQ(resource->getGroup(), group) << name;
        EXPECT_EQ(resource->filePath, ("Images/" + std::string(name) + ".png").c_str());
        // Ids are handed out in creation order: the files were loaded in their listed order.
        EXPECT_GT(resource->getUniqueId(), previousId) << name;
        previousId = resource->getUniqueId();
    }
    const TextEntry* hello = nullptr;
    ASSERT_TRUE(texts->existText(kernel.str("HELLO"), &hello));
    // The value went from JSON to XML and back. A bare line break in an XML attribute would read
    // back as a space, and a bare & or < would break the file, so equality shows that the tool
    // escaped them.
    EXPECT_EQ(hello->text, "two\nlines & <more>");
    EXPECT_EQ(hello->font, "big");
    // An exact comparison works because 1.5 has an exact float value.
    EXPECT_EQ(hello->charOffset, 1.5f);
    const TextEntry* given = nullptr;
    ASSERT_TRUE(texts->existText(kernel.str("GIVEN"), &given));
    EXPECT_EQ(given->text, "as is");
    EXPECT_EQ(given->lineOffset, 2.f);
    EXPECT_TRUE(errors().empty()) << kernel.logger().text();
}

// A second load of a mounted pack: the file service keeps the group it has, so the load fails with its
// mount line and nothing is listed or handed on twice.
TEST_P(PakKindTest, SecondLoadFailsWithoutGrowingTheLists)
{
    const std::string type = GetParam();
    const std::string output = type == "zip" ? "packs/Game.zip" : "packs/Game";
    ASSERT_TRUE(makePack(fullPack(), output));
    ResourcePak game = pak("Game", output, type.c_str());
    ASSERT_TRUE(game.load());
    // Drops the lines of the first load, so the error found below can come from the second load
    // alone.
    kernel.logger().clear();
    EXPECT_FALSE(game.load());
    EXPECT_TRUE(hasError("ResourcePak::load failed to mount pak 'Game' path '" + kernel.dir().str() + "/':'" +
                         location(output) + "'"))
        << kernel.logger().text();
    // The counts are those of fullPack. Had the second load added its entries again, they would be
    // 6, 4 and 2 instead of 3, 2 and 1.
    EXPECT_EQ(game.getResourcesDesc().size(), 3u);
    EXPECT_EQ(game.getTextsDesc().size(), 2u);
    EXPECT_EQ(game.getScriptsPaths().size(), 1u);
    EXPECT_EQ(scripts->paths.size(), 1u);
    // The one call is the first load reading pak.bin. The second load stops at the mount, before
    // the loader is asked again, and the resource files are not read until apply.
    EXPECT_EQ(loader->calls, 1);
}

// Runs each PakKindTest twice, once with a folder and once with an archive. The strings are passed
// on as group types, so they must be names that the file service knows.
INSTANTIATE_TEST_SUITE_P(Kinds, PakKindTest, ::testing::Values("dir", "zip"));

// Leaving out the three lists is valid: load and apply succeed and log no error. The script
// service is still called once for the pack, with an empty list, so code that handles module paths
// has to accept one.
TEST_F(PakFixture, PackWithoutScriptsResourcesOrTexts)
{
    ASSERT_TRUE(makePack(R"({"description": "pak.bin"})", "packs/Empty"));
    ResourcePak empty = pak("Empty", "packs/Empty", "dir");
    ASSERT_TRUE(empty.load()) << kernel.logger().text();
    ASSERT_EQ(scripts->paths.size(), 1u);
    EXPECT_EQ(scripts->paths[0].first, "Empty");
    EXPECT_TRUE(scripts->paths[0].second.empty());
    EXPECT_TRUE(empty.apply());
    EXPECT_TRUE(errors().empty()) << kernel.logger().text();
}

// apply stops at the first file that fails: a broken second resource file leaves the third and every
// text file unread; a broken second text file leaves the third text file unread.
TEST_F(PakFixture, ApplyStopsAtTheFirstFailingFile)
{
    // The second resource entry uses "text", which puts those words into the file in place of a
    // compiled data block. The text file T is valid, so its absence after apply shows that the
    // texts come after the resources.
    ASSERT_TRUE(makePack(R"({"resources": [{"path": "first.bin", "desc": )" + block("First", {"a1"}) + R"(},
                                          {"path": "second.bin", "text": "not a metadata file"},
                                          {"path": "third.bin", "desc": )" +
                             block("Third", {"c1"}) + R"(}],
                             "texts": [{"path": "t.xml", "entries": [{"Key": "T", "Value": "t"}]}]})",
                         "packs/Broken"));
    ResourcePak broken = pak("Broken", "packs/Broken", "dir");
    // Succeeds although second.bin is broken, because load reads the description and not the files
    // it lists.
    ASSERT_TRUE(broken.load());
    EXPECT_FALSE(broken.apply());
    EXPECT_TRUE(hasError("ResourceManager::loadResource: Invalid parse resource 'Broken:second.bin'"))
        << kernel.logger().text();
    // What was created before the failure stays: a1 from the first file is not taken back when
    // apply returns false.
    EXPECT_NE(image("a1"), nullptr);
    EXPECT_EQ(image("c1"), nullptr);
    EXPECT_FALSE(texts->existText(kernel.str("T"), nullptr));

    // Here the second file is well-formed XML with the wrong root, "texts" in lower case. The pack
    // has its own name because the group of the first pack is still mounted.
    ASSERT_TRUE(makePack(R"({"texts": [{"path": "1.xml", "entries": [{"Key": "ONE", "Value": "1"}]},
                                       {"path": "2.xml", "text": "<texts/>"},
                                       {"path": "3.xml", "entries": [{"Key": "THREE", "Value": "3"}]}]})",
                         "packs/BrokenTexts"));
    ResourcePak brokenTexts = pak("BrokenTexts", "packs/BrokenTexts", "dir");
    ASSERT_TRUE(brokenTexts.load());
    kernel.logger().clear();
    EXPECT_FALSE(brokenTexts.apply());
    // The whole list is compared, so this is the one error of the run: apply adds no error line of
    // its own, and 3.xml is not reached.
    EXPECT_EQ(errors(),
              std::vector<std::string>{
                  "TextManager::loadResource invalid format file BrokenTexts:2.xml root node not Texts\n"});
    EXPECT_TRUE(texts->existText(kernel.str("ONE"), nullptr));
    EXPECT_FALSE(texts->existText(kernel.str("THREE"), nullptr));
}

// A failed mount ends load before the description is read or a script folder is handed on, for
// both kinds of pack.
TEST_F(PakFixture, MissingFolderOrArchiveNeverReachesTheLoader)
{
    for (const auto& [output, type] : {std::pair<const char*, const char*>{"packs/Nowhere", "dir"},
                                       std::pair<const char*, const char*>{"packs/Nowhere.zip", "zip"}})
    {
        SCOPED_TRACE(type);
        kernel.logger().clear();
        // Both rounds use the name Nowhere, which works because a failed mount leaves no group
        // behind, as checked below.
        ResourcePak missing = pak("Nowhere", output, type);
        EXPECT_FALSE(missing.load());
        EXPECT_TRUE(hasError("ResourcePak::load failed to mount pak 'Nowhere' path '" + kernel.dir().str() +
                             "/':'" + location(output) + "'"))
            << kernel.logger().text();
        EXPECT_FALSE(kernel.fileService()->hasFileGroup(kernel.str("Nowhere")));
        // The counter runs on through both rounds, so zero in the second one covers the first as
        // well.
        EXPECT_EQ(loader->calls, 0);
        EXPECT_TRUE(scripts->paths.empty());
    }
}

// A description that cannot be read fails the load and leaves the group mounted with empty lists.
TEST_F(PakFixture, FailingDescriptionLeavesTheGroupMounted)
{
    // The file makes the folder exist, so the mount succeeds and the missing pak.bin is what
    // fails.
    kernel.write("packs/NoDesc/readme.txt", "no description here");
    kernel.write("packs/BadDesc/pak.bin", "not a metadata file");
    // The two packs need different names, since the group of the first stays mounted after its
    // load has failed.
    for (const char* name : {"NoDesc", "BadDesc"})
    {
        SCOPED_TRACE(name);
        kernel.logger().clear();
        const std::string output = std::string("packs/") + name;
        ResourcePak bad = pak(name, output, "dir");
        EXPECT_FALSE(bad.load());
        // A missing description and an unreadable one end in the same line. It joins the location
        // and the pack name with a colon, for instance '<folder>/packs/NoDesc/:NoDesc' 'pak.bin'.
        EXPECT_TRUE(hasError("ResourcePak::load Invalid resource file '" + location(output) + ":" + name +
                             "' 'pak.bin'"))
            << kernel.logger().text();
        EXPECT_TRUE(kernel.fileService()->hasFileGroup(kernel.str(name)));
        EXPECT_TRUE(bad.getResourcesDesc().empty());
        EXPECT_TRUE(bad.getTextsDesc().empty());
        EXPECT_TRUE(bad.getScriptsPaths().empty());
        // The description is read before script folders are handed on, so a failure there leaves
        // the script service untouched.
        EXPECT_TRUE(scripts->paths.empty());
    }
}

// The zip group takes stored entries only: a deflated resource file is left out of the group, and the
// resource manager reports it as not found.
TEST_F(PakFixture, DeflatedResourceFileInAZipIsNotFound)
{
    // The tool stores its zip entries, so the pack is made as a folder first and zipped below with
    // one entry deflated.
    ASSERT_TRUE(makePack(fullPack(), "packs/Folder"));
    // Entry names are taken relative to the pack's root, giving 'Resources/first.bin' with no
    // 'packs/Folder' in front, as the description lists them. Every other file, pak.bin included,
    // is stored, so the description can still be read. The paths in the script are relative to the
    // test folder.
    ASSERT_TRUE(kernel.python("import os, zipfile\n"
                              "root = 'packs/Folder'\n"
                              "with zipfile.ZipFile('packs/Deflated.zip', 'w') as pak:\n"
                              "    for folder, subfolders, files in os.walk(root):\n"
                              "        for name in sorted(files):\n"
                              "            path = os.path.join(folder, name)\n"
                              "            inner = os.path.relpath(path, root)\n"
                              "            method = zipfile.ZIP_DEFLATED if inner == 'Resources/first.bin' "
                              "else zipfile.ZIP_STORED\n"
                              "            pak.write(path, inner, compress_type=method)\n"));
    ResourcePak deflated = pak("Deflated", "packs/Deflated.zip", "zip");
    // Load still succeeds: the deflated entry is skipped with a log line, and nobody asks for that
    // file until apply.
    ASSERT_TRUE(deflated.load()) << kernel.logger().text();
    // 8 is the zip format's method number for deflate.
    EXPECT_TRUE(kernel.logger().contains("compressed 8 file 'Resources/first.bin'"))
        << kernel.logger().text();
    kernel.logger().clear();
    EXPECT_FALSE(deflated.apply());
    EXPECT_TRUE(hasError("ResourceManager::loadResource: resource 'Deflated:Resources/first.bin' not found"))
        << kernel.logger().text();
    // The skipped file is the first in the list, so apply stops there and neither b1 nor the texts
    // are reached, although their entries are stored.
    EXPECT_EQ(image("b1"), nullptr);
    EXPECT_FALSE(texts->existText(kernel.str("HELLO"), nullptr));
}
