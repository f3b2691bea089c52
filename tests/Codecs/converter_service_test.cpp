// The converter service on a real folder group: output names, reuse of outputs by file time, failures,
// and the one destroy of every converter it made.

#include "Codecs/CodecTestSupport.h"
#include "Codecs/ConverterEngine.h"
#include "Kernel/Files/FileService.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace Ostrel;
using namespace Ostrel::Tests;
namespace fs = std::filesystem;

namespace
{
// A converter whose extension and outcomes a test sets; it writes "converted" to the output file.
struct Behaviour
{
    std::string ext = ".out";
    bool initialize = true;
    bool convert = true;
    bool create = true;
};

// Tallies that live in the factory while the converters hold a reference to them, so that a test
// can still read them after the converters have deleted themselves.
struct Counts
{
    int created = 0;
    int destroyed = 0;
    int converted = 0;
};

// One object lasts from the factory's new to destroy(), which deletes it; the private destructor
// keeps other code from doing so. In between, setOptions() has to come before convert(), because
// convert() reads the group and the output name through the stored pointer.
class TestConverter final : public ConverterInterface
{
public:
    TestConverter(ServiceProviderInterface* provider, const Behaviour& behaviour, Counts& counts)
        : m_provider(provider), m_behaviour(behaviour), m_counts(counts)
    {
    }
    bool initialize() override { return m_behaviour.initialize; }
    // Only the pointer is kept, so the caller's options have to stay alive and unchanged until
    // convert() has returned.
    void setOptions(const ConverterOptions* options) override { m_options = options; }
    const std::string& getConvertExt() const override { return m_behaviour.ext; }
    bool convert() override
    {
        // Counted before the outcome is looked at: a conversion set to fail still counts as one,
        // which the row "conversion fails" relies on.
        ++m_counts.converted;
        if (!m_behaviour.convert)
        {
            return false;
        }
        OutputStreamInterfacePtr out = getService<FileServiceInterface>(m_provider)
                                           ->openOutputFile(m_options->pakName, m_options->outputFileName);
        return out != nullptr && out->write("converted", 9);
    }
    void destroy() override
    {
        // The count comes before the delete, since m_counts is a member and can't be used once the
        // object is gone.
        ++m_counts.destroyed;
        delete this;
    }

private:
    ~TestConverter() = default;

    ServiceProviderInterface* m_provider;
    // A copy taken at creation: changing the factory's behaviour later affects the next converter,
    // not this one.
    Behaviour m_behaviour;
    Counts& m_counts;
    const ConverterOptions* m_options = nullptr;
};

class TestConverterFactory final : public ConverterFactoryInterface
{
public:
    explicit TestConverterFactory(ServiceProviderInterface* provider) : m_provider(provider) {}
    ConverterInterface* createConverter() override
    {
        if (!behaviour.create)
        {
            return nullptr;
        }
        ++counts.created;
        return new TestConverter(m_provider, behaviour, counts);
    }

    Behaviour behaviour;
    Counts counts;

private:
    ServiceProviderInterface* m_provider;
};

// Joins a real file service and a real converter service through the kernel's provider. The group
// "pack" is the temporary folder, and the name "test" leads to the factory below, so a test steers
// conversions by setting the factory and writing files into the folder. GoogleTest builds a new
// fixture for each test, so counts, files and registrations start fresh.
struct ConverterServiceTest : ::testing::Test
{
    ConverterServiceTest()
    {
        createFileEngine(&files);
        kernel.provider()->registerService("FileService", files);
        files->initialize();
        files->mountFileSystem(kernel.str("pack"), const_string::none(), kernel.folder(dir.path()),
                               kernel.str("dir"), false);
        createConverterEngine(&converters);
        kernel.provider()->registerService("ConverterService", converters);
        converters->registerConverter(kernel.str("test"), &factory);
    }
    // Takes things down in the reverse order: the converter service goes while the file service is
    // still registered. The factory is a member, so it is destroyed after this body and the
    // pointer given to the converter engine stays valid until the engine is gone.
    ~ConverterServiceTest() override
    {
        kernel.provider()->unregisterService("ConverterService");
        destroyConverterEngine(converters);
        files->unmountFileSystem(kernel.str("pack"));
        kernel.provider()->unregisterService("FileService");
        destroyFileEngine(files);
    }

    // A file of the group whose last-write time is `age` seconds before a fixed moment.
    void writeFile(const std::string& path, int age)
    {
        const fs::path full = dir.write(path, "input");
        // The base is an hour before the clock's value at the call, so the times lie in the past.
        // A larger age is an older file: ages 10 and 5 put about five seconds between two files,
        // far more than passes between two calls.
        fs::last_write_time(full, fs::file_time_type::clock::now() - std::chrono::hours(1) -
                                      std::chrono::seconds(age));
    }

    Win32FileTestKernel kernel;
    TempDir dir;
    FileServiceInterface* files = nullptr;
    ConverterServiceInterface* converters = nullptr;
    // Declared after kernel because its initializer asks kernel for the provider, and members are
    // initialized in the order of declaration.
    TestConverterFactory factory{kernel.provider()};
};

TEST_F(ConverterServiceTest, Cases)
{
    // The rows share one folder and its files stay, so each row that converts has an output name
    // of its own; a leftover output could otherwise be reused and converted would be 0. The names
    // show the rule: everything from the last dot on is replaced, even when that dot is in a
    // folder, so my.folder/file gives my.out, and noext without a dot gives noext.out. With an
    // empty extension .wav leaves nothing, which is a failure.
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, int>> files; // path, age in seconds
        const char* converter;
        const char* group;
        const char* input;
        std::string ext;
        bool convertResult;
        bool ok;
        // After a failure this is the input again: the caller's path changes only when convert()
        // succeeds.
        const char* output; // the caller's path afterwards
        int converted;
        const char* line;
        int level;
    } cases[] = {
        {"unknown converter",
         {{"a.wav", 0}},
         "nope",
         "pack",
         "a.wav",
         ".out",
         true,
         false,
         "a.wav",
         0,
         "ConverterEngine::convert: can't create converter 'nope'",
         0},
        {"unknown group",
         {{"a.wav", 0}},
         "test",
         "nogroup",
         "a.wav",
         ".out",
         true,
         false,
         "a.wav",
         0,
         "ConverterEngine::convert: can't get file system 'nogroup' for converter 'test'",
         0},
        {"extension replaced",
         {{"sounds/a.wav", 0}},
         "test",
         "pack",
         "sounds/a.wav",
         ".out",
         true,
         true,
         "sounds/a.out",
         1,
         "ConverterEngine::convert 'test'\nfrom: sounds/a.wav\nto: sounds/a.out\n",
         1},
        {"no dot: appended",
         {{"noext", 0}},
         "test",
         "pack",
         "noext",
         ".out",
         true,
         true,
         "noext.out",
         1,
         nullptr,
         0},
        {"dot in a folder only",
         {{"my.folder/file", 0}},
         "test",
         "pack",
         "my.folder/file",
         ".out",
         true,
         true,
         "my.out",
         1,
         nullptr,
         0},
        {"extension without a dot",
         {{"b.wav", 0}},
         "test",
         "pack",
         "b.wav",
         "_conv",
         true,
         true,
         "b_conv",
         1,
         nullptr,
         0},
        {"output as old as the input: reused",
         {{"c.wav", 10}, {"c.out", 10}},
         "test",
         "pack",
         "c.wav",
         ".out",
         true,
         true,
         "c.out",
         0,
         nullptr,
         0},
        {"output newer: reused",
         {{"d.wav", 10}, {"d.out", 5}},
         "test",
         "pack",
         "d.wav",
         ".out",
         true,
         true,
         "d.out",
         0,
         nullptr,
         0},
        {"output older: converted again",
         {{"e.wav", 5}, {"e.out", 10}},
         "test",
         "pack",
         "e.wav",
         ".out",
         true,
         true,
         "e.out",
         1,
         nullptr,
         0},
        {"own extension: never converts",
         {{"f.ogg", 0}},
         "test",
         "pack",
         "f.ogg",
         ".ogg",
         true,
         true,
         "f.ogg",
         0,
         nullptr,
         0},
        {"input missing",
         {},
         "test",
         "pack",
         "g.wav",
         ".out",
         true,
         false,
         "g.wav",
         0,
         "ConverterEngine::convert: input file 'g.wav' not found",
         0},
        {"input empty",
         {},
         "test",
         "pack",
         "",
         ".out",
         true,
         false,
         "",
         0,
         "ConverterEngine::convert input file is empty",
         0},
        {"output empty",
         {{".wav", 0}},
         "test",
         "pack",
         ".wav",
         "",
         true,
         false,
         ".wav",
         0,
         "ConverterEngine::convert output file is empty",
         0},
        {"conversion fails",
         {{"i.wav", 0}},
         "test",
         "pack",
         "i.wav",
         ".out",
         false,
         false,
         "i.wav",
         1,
         "ConverterEngine::convert can't convert 'test'\nfrom: i.wav\nto: i.out\n",
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& [path, age] : c.files)
        {
            writeFile(path, age);
        }
        factory.behaviour.ext = c.ext;
        factory.behaviour.convert = c.convertResult;
        factory.counts = Counts();
        kernel.logger().clear();

        const_string path = kernel.str(c.input);
        // One variable serves as input and output, so the service has to be done with the input
        // name before it puts the output name in its place.
        EXPECT_EQ(converters->convert(kernel.str(c.converter), kernel.str(c.group), path, path), c.ok);
        EXPECT_EQ(std::string(path.c_str()), c.output);
        EXPECT_EQ(factory.counts.converted, c.converted);
        // Holds with 0 and 0 too, where no converter was found. It catches a converter leaked on a
        // failing path as well as one destroyed twice.
        EXPECT_EQ(factory.counts.destroyed, factory.counts.created) << "destroy once per converter";
        if (c.line != nullptr && c.level >= 0)
        {
            bool found = false;
            for (const LogLine& line : kernel.logger().lines())
            {
                found = found || (line.text.find(c.line) != std::string::npos && line.level == c.level);
            }
            EXPECT_TRUE(found) << c.line << "\n" << kernel.logger().text();
        }
        // Success without a conversion means that the output was reused or is the input itself.
        // The quote in the searched text picks the from-and-to line, which has the converter's
        // name right after "convert ".
        if (c.ok && c.converted == 0)
        {
            EXPECT_EQ(kernel.logger().countContaining("ConverterEngine::convert '"), 0u)
                << "reuse writes no line";
        }
    }
}

TEST_F(ConverterServiceTest, CreateConverterLinesAndFactoryFailures)
{
    kernel.logger().clear();
    EXPECT_EQ(converters->createConverter(kernel.str("nope")), nullptr);
    const std::vector<LogLine> lines = kernel.logger().lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "ConverterEngine::createConverter nope\n");
    EXPECT_EQ(lines[1].text, "ConverterEngine::createConverter not found converter nope\n");
    EXPECT_EQ(lines[1].level, 3);

    // The factory delivers an object here, but its initialize() fails: the service has to destroy
    // what it won't hand out, hence one created and one destroyed with a null answer.
    factory.behaviour.initialize = false;
    kernel.logger().clear();
    EXPECT_EQ(converters->createConverter(kernel.str("test")), nullptr);
    EXPECT_TRUE(
        kernel.logger().contains("ConverterEngine::createConverter invalid initialize converter test"));
    EXPECT_EQ(factory.counts.created, 1);
    EXPECT_EQ(factory.counts.destroyed, 1);

    // initialize is still false, but a null from the factory leaves nothing to initialize. The log
    // isn't cleared: this line says "create" where the one before says "initialize", so the old
    // line can't pass for it.
    factory.behaviour.create = false;
    EXPECT_EQ(converters->createConverter(kernel.str("test")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("ConverterEngine::createConverter invalid create converter test"));
}

TEST_F(ConverterServiceTest, FirstFactoryOfANameStaysUntilUnregistered)
{
    TestConverterFactory second(kernel.provider());
    // The name is taken, so this registration changes nothing: the count of the first factory
    // rises and that of the second stays 0.
    converters->registerConverter(kernel.str("test"), &second);
    ConverterInterface* converter = converters->createConverter(kernel.str("test"));
    ASSERT_NE(converter, nullptr);
    // A converter taken straight from createConverter() belongs to the caller, who ends it with
    // destroy().
    converter->destroy();
    EXPECT_EQ(factory.counts.created, 1);
    EXPECT_EQ(second.counts.created, 0);

    kernel.logger().clear();
    converters->unregisterConverter(kernel.str("test"));
    EXPECT_TRUE(kernel.logger().contains("ConverterEngine::unregisterConverter remove converter test"));
    // Removing the name doesn't bring the second factory forward; its registration was dropped,
    // not queued.
    EXPECT_EQ(converters->createConverter(kernel.str("test")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("ConverterEngine::createConverter not found converter test"));
    EXPECT_FALSE(createConverterEngine(nullptr));
}

TEST_F(ConverterServiceTest, OwnExtensionInAZipPackNeverConverts)
{
    // A zip pack's entries report no file time: the input that is its own output is still not converted
    // (a converter would read and write one file, and a zip cannot be written at all).
    dir.write("src/f.ogg", "input");
    // The shell changes into the folder first, so the relative names work; the entry is stored as
    // f.ogg at the root of the archive, not under src.
    ASSERT_EQ(runCommand("cd '" + dir.str() +
                         "' && /usr/bin/python3 -c \"import zipfile; "
                         "zipfile.ZipFile('pack.zip', 'w').write('src/f.ogg', 'f.ogg')\""),
              0);
    ASSERT_TRUE(files->mountFileSystem(kernel.str("zpack"), const_string::none(),
                                       kernel.str((dir.str() + "/pack.zip").c_str()), kernel.str("zip"),
                                       false));
    // The same extension as the input's, so the output name comes out equal to the input name.
    factory.behaviour.ext = ".ogg";

    const_string path = kernel.str("f.ogg");
    EXPECT_TRUE(converters->convert(kernel.str("test"), kernel.str("zpack"), path, path))
        << kernel.logger().text();
    EXPECT_EQ(path, "f.ogg");
    EXPECT_EQ(factory.counts.converted, 0);
    // Nothing was converted, yet a converter was made and destroyed: the extension is known only
    // by asking one through getConvertExt().
    EXPECT_EQ(factory.counts.destroyed, 1);
    files->unmountFileSystem(kernel.str("zpack"));
}

// A file service of two files whose streams report no time: only what the converter service asks.
class TimelessFiles final : public ServiceBase<FileServiceInterface>
{
public:
    bool initialize() override { return true; }
    bool mountFileSystem(const const_string&, const const_string&, const const_string&, const const_string&,
                         bool) override
    {
        return false;
    }
    void unmountFileSystem(const const_string&) override {}
    bool hasFileGroup(const const_string& name) const override { return name == "mem"; }
    FileGroupInterface* getFileGroup(const const_string&) const override { return nullptr; }
    bool existFile(const const_string&, const const_string& path, FileGroupInterface**) const override
    {
        // Input and output both exist, so only their times are left to decide between reuse and
        // conversion.
        return path == "a.wav" || path == "a.out";
    }
    InputStreamInterfacePtr openInputFile(const const_string&, const const_string&) override
    {
        return streams.input("bytes");
    }
    OutputStreamInterfacePtr openOutputFile(const const_string&, const const_string&) override
    {
        return streams.output();
    }
    MappedFileInputStreamInterfacePtr openMappedInputStream(const const_string&, const const_string&) override
    {
        return nullptr;
    }
    bool existDirectory(const const_string&, const const_string&) const override { return false; }
    bool createDirectory(const const_string&, const const_string&) override { return false; }
    bool removeDirectory(const const_string&, const const_string&) override { return false; }
    bool removeFile(const const_string&, const const_string&) override { return false; }
    bool moveFile(const const_string&, const const_string&, const const_string&) override { return false; }

    MemoryStreams streams;
};

TEST(ConverterServiceTimes, OutputWithoutAFileTimeIsOutOfDate)
{
    TestKernel kernel;
    TimelessFiles files;
    kernel.provider()->registerService("FileService", &files);
    ConverterServiceInterface* converters = nullptr;
    createConverterEngine(&converters);
    kernel.provider()->registerService("ConverterService", converters);
    TestConverterFactory factory(kernel.provider());
    converters->registerConverter(kernel.str("test"), &factory);

    const_string path = kernel.str("a.wav");
    // In the table an existing output that isn't older than its input is reused. Without a time
    // the output can't be shown to be up to date, so it is made again.
    EXPECT_TRUE(converters->convert(kernel.str("test"), kernel.str("mem"), path, path));
    EXPECT_EQ(path, "a.out");
    EXPECT_EQ(factory.counts.converted, 1);
    EXPECT_EQ(factory.counts.destroyed, 1);

    kernel.provider()->unregisterService("ConverterService");
    destroyConverterEngine(converters);
    kernel.provider()->unregisterService("FileService");
}
} // namespace
