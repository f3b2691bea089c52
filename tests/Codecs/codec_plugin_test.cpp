// A plug-in library built by the project, loaded through the plug-in service: its decoder and its
// converter register with the engine's services and the engine uses both; the library shares the
// executable's kernel (one empty string for the whole process).

#include "Codecs/CodecTestSupport.h"
#include "Codecs/ConverterEngine.h"
#include "Kernel/Files/FileService.h"
#include "Platform/PluginService.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

using namespace Ostrel;
using namespace Ostrel::Tests;
namespace fs = std::filesystem;

namespace
{
// Services are registered in the order archive, codec, converter, file, plug-in, and the
// destructor takes them down in reverse. The codec and converter services must still be registered
// when a plug-in is unloaded, because its finalize looks both up to withdraw its factories.
struct CodecPluginTest : ::testing::Test
{
    CodecPluginTest()
    {
        createArchiveService(&archive);
        kernel.provider()->registerService("ArchiveService", archive);
        createCodecEngine(&codecs);
        kernel.provider()->registerService("CodecService", codecs);
        createConverterEngine(&converters);
        kernel.provider()->registerService("ConverterService", converters);
        createFileEngine(&files);
        kernel.provider()->registerService("FileService", files);
        files->initialize();
        // Whatever the test writes into the temporary folder is reachable under the name "pack",
        // which convert and openInputFile are given below.
        files->mountFileSystem(kernel.str("pack"), const_string::none(), kernel.folder(dir.path()),
                               kernel.str("dir"), false);
        createPluginService(&plugins);
        kernel.provider()->registerService("PluginService", plugins);
    }
    ~CodecPluginTest() override
    {
        kernel.provider()->unregisterService("PluginService");
        destroyPluginService(plugins);
        files->unmountFileSystem(kernel.str("pack"));
        kernel.provider()->unregisterService("FileService");
        destroyFileEngine(files);
        kernel.provider()->unregisterService("ConverterService");
        destroyConverterEngine(converters);
        kernel.provider()->unregisterService("CodecService");
        destroyCodecEngine(codecs);
        kernel.provider()->unregisterService("ArchiveService");
        destroyArchiveService(archive);
    }

    // Members are destroyed only after the destructor's body has run, so the kernel and the folder
    // outlast every service built on them.
    Win32FileTestKernel kernel;
    TempDir dir;
    ArchiveServiceInterface* archive = nullptr;
    CodecServiceInterface* codecs = nullptr;
    ConverterServiceInterface* converters = nullptr;
    FileServiceInterface* files = nullptr;
    PluginServiceInterface* plugins = nullptr;
};

TEST_F(CodecPluginTest, EngineUsesThePluginsDecoderAndConverter)
{
    const fs::path library = EH_CODEC_TEST_PLUGIN;
    ASSERT_NE(plugins->loadPlugin(library.wstring()), nullptr);

    // One process-wide empty string: the library's kernel symbols are the executable's.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD answers a handle only for a library that is already in the process, so this also
    // proves that loadPlugin really loaded it. The handle counts as one more reference and has to
    // be closed.
    ASSERT_NE(handle, nullptr);
    auto emptyHolder = reinterpret_cast<const void* (*)()>(dlsym(handle, "testPluginEmptyHolder"));
    ASSERT_NE(emptyHolder, nullptr);
    // Addresses are compared, not text: a second copy of the kernel would have an equally empty
    // string with a holder of its own.
    EXPECT_EQ(emptyHolder(), const_string::none().holder());
    EXPECT_EQ(dlsym(handle, "_ZN6Tolvex12const_string4noneEv"), nullptr)
        << "the library defines no kernel copy";
    dlclose(handle);

    // A 3 x 2 picture as width, height and pixels; the plug-in's converter makes the decoder's file of it.
    std::string source(8, '\0');
    // Width and height are four bytes each, low byte first, so setting bytes 0 and 4 of the zeroed
    // header gives 3 and 2.
    source[0] = 3;
    source[4] = 2;
    const std::string pixels = randomBytes(3 * 2 * 4, 9);
    dir.write("art/picture.bgra", source + pixels);

    const_string path = kernel.str("art/picture.bgra");
    // The last two arguments are the name to read and the variable that receives the written name;
    // here path serves as both and changes from .bgra to .rawi.
    ASSERT_TRUE(converters->convert(kernel.str("rawConvert"), kernel.str("pack"), path, path));
    EXPECT_EQ(path, "art/picture.rawi");
    EXPECT_TRUE(fs::exists(dir.path() / "art" / "picture.rawi"));

    {
        // The inner block drops the decoder and its stream before the unload, since the decoder
        // comes from a pool that the plug-in's finalize destroys.
        InputStreamInterfacePtr stream = files->openInputFile(kernel.str("pack"), path);
        ASSERT_NE(stream, nullptr);
        ImageDecoderInterfacePtr decoder =
            createDecoderT<ImageDecoderInterface>(codecs, kernel.str("rawImage"), stream);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->getCodecDataInfo()->width, 3u);
        EXPECT_EQ(decoder->getCodecDataInfo()->height, 2u);
        // A row holds 3 * 4 = 12 bytes, so a pitch of 16 leaves 4 bytes of padding after each.
        ImageCodecOptions options = imageOptions(16, 4);
        ASSERT_TRUE(decoder->setOptions(&options));
        // Two rows of 16 bytes make 32. The 0x5A filling shows afterwards which bytes decode left
        // alone: row 0 lands at 0, row 1 at 16, and bytes 12 to 15 keep the filling.
        std::string buffer(32, 0x5A);
        ASSERT_EQ(decoder->decode(buffer.data(), buffer.size()), 32u);
        EXPECT_EQ(buffer.substr(0, 12), pixels.substr(0, 12));
        EXPECT_EQ(buffer.substr(16, 12), pixels.substr(12, 12));
        EXPECT_EQ(buffer.substr(12, 4), std::string(4, 0x5A));
    }

    // Unloading withdraws both registrations.
    plugins->unloadPlugin(library.wstring());
    kernel.logger().clear();
    // The null stream plays no part: the lookup by type fails first, as the logged message shows.
    EXPECT_EQ(codecs->createDecoder(kernel.str("rawImage"), nullptr), nullptr);
    EXPECT_TRUE(kernel.logger().contains("CodecEngine::createDecoder not found codec rawImage"));
    EXPECT_EQ(converters->createConverter(kernel.str("rawConvert")), nullptr);
}
} // namespace
