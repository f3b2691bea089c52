/*
 * Mounts small zip packs through the file service and checks what can be read from them and which
 * packs or entries are refused. A test runs a Python script that writes its packs into a temporary
 * folder, and some packs are then damaged at chosen offsets, by the script or in C++. The fixture
 * mounts a pack under a group name and reads its entries back as strings. A refusal shows both in
 * the answer of the call and in the kernel's log, so the refusal tests look at both. The log
 * gathers lines until it is cleared, which is why tests clear it before a step whose lines must be
 * told from earlier ones.
 */
#include "Kernel/Files/FileService.h"
#include "Kernel/Text/StringizeService.h"
#include "System/Win32FileSystem/MemoryProxyInput.h"
#include "System/Win32FileSystem/Win32FileTestKernel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace fs = std::filesystem;

namespace
{
// Python helpers for the packs: `build` writes a pak by hand, field by field, for layouts zipfile does not
// make (a local extra field longer than the central one).
const char* const PythonPrelude = R"(import os, struct, sys, zipfile, zlib
os.chdir(sys.argv[1])
def build(path, entries):
    data = b''
    central = b''
    for name, content, local_extra, central_extra in entries:
        name = name.encode()
        crc = zlib.crc32(content)
        offset = len(data)
        data += struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0, crc, len(content), len(content),
                            len(name), len(local_extra)) + name + local_extra + content
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 0, 0, 0, crc, len(content),
                               len(content), len(name), len(central_extra), 0, 0, 0, 0, offset) + name + central_extra
    end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(data), 0)
    with open(path, 'wb') as out:
        out.write(data + central + end)
def manifest(path):
    with zipfile.ZipFile(path) as pak, open(path + '.txt', 'w') as out:
        for info in pak.infolist():
            with open(path, 'rb') as raw:
                raw.seek(info.header_offset + 26)
                n, e = struct.unpack('<HH', raw.read(4))
            out.write('%d %d %s\n' % (info.header_offset + 30 + n + e, info.compress_size, info.filename))
)";

// GoogleTest builds a new fixture, and with it a new engine, for each test, so a group left
// mounted by one test is not there in the next. The engine is destroyed in the destructor body,
// while the kernel and the folder, being members, still exist.
class ZipGroupTest : public ::testing::Test
{
protected:
    ZipGroupTest()
    {
        createFileEngine(&service);
        kernel.provider()->registerService("FileService", service);
        // The provider is set before initialize, so that the engine can already reach other
        // services through it while it starts.
        service->setServiceProvider(kernel.provider());
        service->initialize();
    }

    ~ZipGroupTest() override
    {
        // The name leaves the provider before the engine is destroyed, so no lookup can return a
        // dead pointer.
        kernel.provider()->unregisterService("FileService");
        destroyFileEngine(service);
    }

    const_string str(const std::string& text) const { return kernel.str(text.c_str()); }

    // Runs the prelude plus the given body as one script. The folder is passed as its argument and
    // the prelude changes into it, so plain names such as 'pak.zip' land where pakPath looks. A
    // failed assertion here leaves only this helper and not the calling test, which then goes on
    // without its pack.
    void python(const std::string& body)
    {
        dir.write("make.py", std::string(PythonPrelude) + body);
        ASSERT_EQ(runCommand("/usr/bin/python3 -W ignore '" + dir.str() + "/make.py' '" + dir.str() + "'"),
                  0);
    }

    std::string pakPath(const std::string& name) const { return dir.str() + "/" + name; }

    // Gives back the service's own answer without asserting, because the refusal tests expect
    // false from it.
    bool mount(const std::string& name, const std::string& pak)
    {
        return service->mountFileSystem(str(name), const_string::none(), str(pakPath(pak)), str("zip"),
                                        false);
    }

    // Reads a whole entry in one call. A missing entry gives the text "<null>", which keeps it
    // apart from an entry that opens but yields no bytes.
    std::string read(const std::string& group, const std::string& path)
    {
        InputStreamInterfacePtr stream = service->openInputFile(str(group), str(path));
        if (stream == nullptr)
        {
            return "<null>";
        }
        std::string bytes(stream->size(), '\0');
        // Asks for 10 bytes more than the stream holds, though the buffer has only the stream's
        // size, so the stream must stop at its own end. The returned count sets the length of the
        // result, and a short read therefore fails the caller's comparison.
        bytes.resize(stream->read(bytes.data(), bytes.size() + 10));
        return bytes;
    }

    Win32FileTestKernel kernel;
    TempDir dir;
    FileServiceInterface* service = nullptr;
};

// Copies the four bytes instead of casting the pointer, since zip fields need not be aligned. The
// value is in host byte order, which matches the little-endian zip fields on a little-endian
// machine. The caller must keep at + 4 within the string.
uint32_t u32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Overwrites two bytes in place. The length stays the same, so offsets worked out before a patch
// remain valid after it.
void put16(std::string& bytes, size_t at, uint16_t value)
{
    std::memcpy(bytes.data() + at, &value, 2);
}

void put32(std::string& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}
} // namespace

TEST_F(ZipGroupTest, StoredEntriesAreReadBackExactlyFromOneMapping)
{
    // The five contents all differ in length, so a mixed-up entry shows even before its bytes are
    // compared. Three names differ only in letter case, and 70000 bytes is more than a 16-bit size
    // could hold.
    const std::map<std::string, std::string> entries = {{"a.txt", patternBytes(1000, 1)},
                                                        {"dir/b.bin", patternBytes(70000, 2)},
                                                        {"Dir/B.bin", patternBytes(500, 3)},
                                                        {"dir/sub/c.txt", "c"},
                                                        {"Dir/b.bin", patternBytes(64, 4)}};
    for (const auto& [name, content] : entries)
    {
        // The names that differ only in case become separate source files, which needs a file
        // system that tells case apart.
        dir.write("src/" + name, content);
    }
    // The entries are written in an order that is not sorted by name. The manifest lists data
    // offset, size and name for each: a local header has 30 fixed bytes, then name and extra
    // field, so 'a.txt' at header offset 0 with no extra field has its data at 0 + 30 + 5 = 35.
    python(R"(
with zipfile.ZipFile('pak.zip', 'w', zipfile.ZIP_STORED) as pak:
    for name in ['a.txt', 'dir/b.bin', 'Dir/B.bin', 'dir/sub/c.txt', 'Dir/b.bin']:
        pak.write('src/' + name, name)
    pak.writestr(zipfile.ZipInfo('folder/'), b'')
    pak.writestr('empty.txt', b'')
manifest('pak.zip')
)");
    ASSERT_TRUE(mount("pak", "pak.zip"));
    // The folder entry and the empty file are left out without a log line, so a good pack mounts
    // silently.
    EXPECT_FALSE(kernel.logger().contains("FileSystemZip"));

    FileGroupInterface* group = service->getFileGroup(str("pak"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getType(), "zip");
    EXPECT_EQ(std::string(group->getPath().c_str()), pakPath("pak.zip"));

    for (const auto& [name, content] : entries)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(service->existFile(str("pak"), str(name), nullptr));
        EXPECT_EQ(read("pak", name), content);
    }

    // Every entry is a window of the one mapping, at its data offset.
    const std::string pak = readFile(pakPath("pak.zip"));
    std::istringstream manifest(readFile(pakPath("pak.zip.txt")));
    const unsigned char* base = nullptr;
    size_t offset = 0;
    size_t size = 0;
    std::string name;
    std::vector<InputStreamInterfacePtr> open;
    while (manifest >> offset >> size >> name)
    {
        // The manifest also lists 'folder/' and 'empty.txt', which the group does not serve and
        // which have no window to compare.
        if (entries.count(name) == 0)
        {
            continue;
        }
        InputStreamInterfacePtr stream = service->openInputFile(str("pak"), str(name));
        ASSERT_NE(stream, nullptr);
        size_t windowSize = 0;
        // The cast is unchecked: it relies on the zip group handing out MemoryProxyInput streams.
        // A group that returned another stream type would break this test here.
        const unsigned char* window = static_cast<const unsigned char*>(
            static_cast<MemoryProxyInput*>(stream.get())->getMemory(windowSize));
        // The first entry fixes where the mapping starts and the later ones must agree with it.
        // With 'a.txt' at 35 the base is its window minus 35; the next header begins at 35 + 1000
        // = 1035, so the data of 'dir/b.bin' must lie at base + 1035 + 30 + 9 = base + 1074.
        if (base == nullptr)
        {
            base = window - offset;
        }
        EXPECT_EQ(window, base + offset) << name;
        EXPECT_EQ(windowSize, size);
        EXPECT_EQ(std::memcmp(window, pak.data() + offset, size), 0);
        // Keeping the streams makes all the windows exist at the same time, and the count
        // afterwards shows that no entry was passed over.
        open.push_back(stream);
    }
    EXPECT_EQ(open.size(), entries.size());

    // Folder entries and empty files are absent; names match exactly, separators and case included.
    for (const char* absent :
         {"folder/", "folder", "empty.txt", "dir\\b.bin", "DIR/b.bin", "a.TXT", "dir", "dir/"})
    {
        EXPECT_FALSE(service->existFile(str("pak"), str(absent), nullptr)) << absent;
    }
    kernel.logger().clear();
    EXPECT_EQ(service->openInputFile(str("pak"), str("missing.txt")), nullptr);
    EXPECT_FALSE(kernel.logger().contains("FileGroupZip"));

    // Many streams at once: the memory-stream pool grows past one block.
    for (int index = 0; index != 40; ++index)
    {
        // These come on top of the five streams still held from the loop above, so 45 are open at
        // the end.
        open.push_back(service->openInputFile(str("pak"), str("a.txt")));
        ASSERT_NE(open.back(), nullptr);
    }
    // The streams look into the pack's mapping, so they are released before the group is
    // unmounted.
    open.clear();
    service->unmountFileSystem(str("pak"));
}

TEST_F(ZipGroupTest, WritingAndFolderOperationsAreRefused)
{
    python(R"(
with zipfile.ZipFile('pak.zip', 'w') as pak:
    pak.writestr('dir/file.txt', b'content')
)");
    ASSERT_TRUE(mount("pak", "pak.zip"));
    // The log is not cleared again below. Each expected line names its own method, so an earlier
    // refusal cannot satisfy a later check.
    kernel.logger().clear();

    EXPECT_EQ(service->openOutputFile(str("pak"), str("dir/new.txt")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("FileEngine::openOutputFile can't create output file 'pak'"));
    FileGroupInterface* group = service->getFileGroup(str("pak"));
    // Calls the group directly to check its own refusal and log line. The stream argument is null,
    // so the group has to refuse before it uses it.
    EXPECT_FALSE(group->openOutputFile(str("dir/new.txt"), nullptr));
    EXPECT_TRUE(kernel.logger().contains("FileGroupZip::openOutputFile dir/new.txt unsupport method"));

    EXPECT_FALSE(service->existDirectory(str("pak"), str("dir")));
    EXPECT_TRUE(kernel.logger().contains("FileGroupZip::existDirectory ':" + pakPath("pak.zip") +
                                         "' unsupport method (path dir)"));
    EXPECT_FALSE(service->createDirectory(str("pak"), str("new")));
    EXPECT_TRUE(kernel.logger().contains("FileGroupZip::createDirectory new unsupport method"));
    EXPECT_FALSE(service->removeDirectory(str("pak"), str("dir")));
    EXPECT_TRUE(kernel.logger().contains("FileGroupZip::removeDirectory dir unsupport method"));
    EXPECT_FALSE(service->removeFile(str("pak"), str("dir/file.txt")));
    EXPECT_TRUE(kernel.logger().contains("FileGroupZip::removeFile dir/file.txt unsupport method"));
    EXPECT_FALSE(service->moveFile(str("pak"), str("dir/file.txt"), str("dir/moved.txt")));
    EXPECT_TRUE(kernel.logger().contains("FileGroupZip::moveFile dir/file.txt unsupport method"));
    // The refused remove and move must have left the entry as it was.
    EXPECT_EQ(read("pak", "dir/file.txt"), "content");
}

TEST_F(ZipGroupTest, ADeflatedEntryIsLoggedAndTheOthersServed)
{
    python(R"(
with zipfile.ZipFile('pak.zip', 'w', zipfile.ZIP_STORED) as pak:
    pak.writestr('one.txt', b'first entry')
    pak.writestr('two.txt', b'squeezed ' * 100, compress_type=zipfile.ZIP_DEFLATED)
    pak.writestr('three.txt', b'third entry')
)");
    ASSERT_TRUE(mount("pak", "pak.zip"));
    // Method 8 is deflate in the zip format. The compressed entry sits between two stored ones, so
    // the reads below show that the scan goes on past it.
    EXPECT_EQ(kernel.logger().countContaining("FileSystemZip::initialize compressed 8 file 'two.txt'"), 1u);
    EXPECT_EQ(read("pak", "one.txt"), "first entry");
    EXPECT_EQ(read("pak", "three.txt"), "third entry");
    EXPECT_FALSE(service->existFile(str("pak"), str("two.txt"), nullptr));
    EXPECT_EQ(read("pak", "two.txt"), "<null>");
}

TEST_F(ZipGroupTest, DuplicateNamesServeTheFirstAndLocalExtrasAreSkipped)
{
    // zipfile writes a repeated name with no more than a warning, which the -W ignore option
    // silences. In 'many.zip' the two entries of a name are far apart in a pack of 600, so a sort
    // that does not keep equal names in pack order would be likely to serve 'second' for some of
    // them.
    python(R"(
with zipfile.ZipFile('dup.zip', 'w') as pak:
    pak.writestr('same.txt', b'first')
    pak.writestr('same.txt', b'second one')
# Enough entries that the mount's sort does real work: every name twice, both rounds shuffled.
import random
names = ['n%03d' % index for index in range(300)]
with zipfile.ZipFile('many.zip', 'w', zipfile.ZIP_STORED) as pak:
    random.Random(7).shuffle(names)
    for name in names:
        pak.writestr(name, b'first ' + name.encode())
    random.Random(8).shuffle(names)
    for name in names:
        pak.writestr(name, b'second')
build('extra.zip', [('a.txt', b'alpha', b'\x99\x99\x0c\x00' + b'L' * 12, b''),
                    ('b.txt', b'bravo!', b'', b'\x99\x99\x02\x00CC'),
                    ('c.txt', b'charlie', b'\x99\x99\x00\x00', b'')])
)");
    ASSERT_TRUE(mount("dup", "dup.zip"));
    EXPECT_EQ(read("dup", "same.txt"), "first");
    ASSERT_TRUE(mount("many", "many.zip"));
    for (int index = 0; index != 300; ++index)
    {
        // Four characters and the closing zero take 5 of the 8 bytes.
        char name[8];
        std::snprintf(name, sizeof(name), "n%03d", index);
        EXPECT_EQ(read("many", name), std::string("first ") + name);
    }

    // The data offset must use the extra length of the local header, not the central one. For
    // 'a.txt' the local field has 4 + 12 = 16 bytes, so the data starts at 30 + 5 + 16 = 51; the
    // central length of 0 would give 35, inside the extra field. For 'b.txt' it is the other way
    // round: the central 6 bytes would skip all of 'bravo!'.
    ASSERT_TRUE(mount("extra", "extra.zip"));
    EXPECT_EQ(read("extra", "a.txt"), "alpha");
    EXPECT_EQ(read("extra", "b.txt"), "bravo!");
    EXPECT_EQ(read("extra", "c.txt"), "charlie");
}

TEST_F(ZipGroupTest, NamesLongerThanTheNameBufferAreSkipped)
{
    python(R"(
with zipfile.ZipFile('pak.zip', 'w') as pak:
    pak.writestr('n' * 1025, b'long')
    pak.writestr('m' * 1024, b'fits')
    pak.writestr('short.txt', b'short')
)");
    // One overlong name does not fail the mount: that entry is logged and dropped. The two names
    // lie on either side of the limit, with 1024 bytes accepted and 1025 refused.
    ASSERT_TRUE(mount("pak", "pak.zip"));
    EXPECT_TRUE(kernel.logger().contains("FileSystemZip::initialize file name of 1025 bytes too long"));
    EXPECT_EQ(read("pak", std::string(1024, 'm')), "fits");
    EXPECT_EQ(read("pak", "short.txt"), "short");
    EXPECT_FALSE(service->existFile(str("pak"), str(std::string(1025, 'n')), nullptr));
}

TEST_F(ZipGroupTest, PaksThatAreNoPaksAreRefused)
{
    python(R"(
with zipfile.ZipFile('comment.zip', 'w') as pak:
    pak.writestr('a.txt', b'a')
    pak.comment = b'a comment'
open('short.zip', 'wb').write(b'PK\x05\x06' + b'\0' * 17)
open('empty.zip', 'wb').write(b'')
open('text.zip', 'wb').write(b'this is not a zip archive at all, only some text')
)");
    struct Case
    {
        const char* pak;
        const char* line;
    };
    // The end record is expected in exactly the last 22 bytes, so the 9-byte comment shifts it out
    // of place and the signature check fails. 'short.zip' has 4 + 17 = 21 bytes, one too few for
    // the record. An empty file is reported with the same line as one that does not exist.
    const Case cases[] = {
        {"comment.zip", "FileSystemZip::initialize bad 'End of Central Dir' signature zip "},
        {"short.zip", "FileSystemZip::initialize invalid zip format "},
        {"empty.zip", "FileSystemZip::initialize can't open zip file data "},
        {"missing.zip", "FileSystemZip::initialize can't open zip file data "},
        {"text.zip", "FileSystemZip::initialize bad 'End of Central Dir' signature zip "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pak);
        kernel.logger().clear();
        EXPECT_FALSE(mount("pak", c.pak));
        // The expected texts end in a space because the path follows directly.
        EXPECT_TRUE(kernel.logger().contains(c.line + pakPath(c.pak)));
        EXPECT_TRUE(kernel.logger().contains(
            "FileEngine::mountFileSystem can't initialize FileSystem for object '" + pakPath(c.pak) + "'"));
        // A failed mount leaves no group behind, which lets the next case use the same name.
        EXPECT_FALSE(service->hasFileGroup(str("pak")));
    }
}

TEST_F(ZipGroupTest, TruncatedPaksFailCleanly)
{
    python(R"(
with zipfile.ZipFile('pak.zip', 'w') as pak:
    pak.writestr('a.txt', b'a' * 300)
    pak.writestr('b.txt', b'b' * 300)
)");
    const std::string pak = readFile(pakPath("pak.zip"));
    // Cuts the pack in steps of 7 bytes, then at single bytes near the end. The pack has 2 * 335
    // bytes of entries, 2 * 51 of directory and 22 of end record, 794 in all, so from length 756
    // on each length is tried, which takes in every cut through the end record. The full length is
    // left out, since that pack would mount.
    for (size_t length = 0; length < pak.size(); length += (length + 40 < pak.size() ? 7 : 1))
    {
        SCOPED_TRACE(length);
        dir.write("cut.zip", pak.substr(0, length));
        kernel.logger().clear();
        EXPECT_FALSE(mount("cut", "cut.zip"));
        EXPECT_TRUE(kernel.logger().contains("FileSystemZip::initialize"));
    }
}

TEST_F(ZipGroupTest, AnEntryWhoseRangeLiesOutsideIsDroppedAndTheOthersServed)
{
    // Between two intact entries: one whose local header offset lies past the end, one whose local
    // header is cut by the end of the file, one whose size runs past the end, one whose offset plus size
    // wraps in 32 bits and one whose local extra field pushes its data past the directory.
    python(R"(
names = ['first.txt', 'past.txt', 'cut.txt', 'long.txt', 'wrap.txt', 'extra.txt', 'last.txt']
with zipfile.ZipFile('pak.zip', 'w', zipfile.ZIP_STORED) as pak:
    for index, name in enumerate(names):
        pak.writestr(name, bytes([65 + index]) * (50 + index))
data = bytearray(open('pak.zip', 'rb').read())
end = len(data) - 22
size, directory = struct.unpack_from('<II', data, end + 12)
cursor = directory
central = {}
while cursor < directory + size:
    n, e, c = struct.unpack_from('<HHH', data, cursor + 28)
    central[data[cursor + 46:cursor + 46 + n].decode()] = cursor
    cursor += 46 + n + e + c
def local(name):
    return struct.unpack_from('<I', data, central[name] + 42)[0]
struct.pack_into('<I', data, central['past.txt'] + 42, len(data) + 100)
struct.pack_into('<I', data, central['cut.txt'] + 42, directory - 10)
struct.pack_into('<II', data, central['long.txt'] + 20, 0x7FFFFFFF, 0x7FFFFFFF)
wrap = 0x100000000 - (local('wrap.txt') + 30 + len('wrap.txt')) + 4
struct.pack_into('<II', data, central['wrap.txt'] + 20, wrap, wrap)
struct.pack_into('<H', data, local('extra.txt') + 28, 0xFFFF)
open('pak.zip', 'wb').write(bytes(data))
)");
    // In this pack the directory starts at 638. 'cut.txt' gets header offset 628, so its 30-byte
    // header would reach 20 bytes into the directory. The data of 'wrap.txt' starts at 396 and its
    // size becomes 2^32 - 392; the sum is 2^32 + 4, which cut to 32 bits is 4 and would look like
    // a valid end.
    ASSERT_TRUE(mount("pak", "pak.zip"));
    EXPECT_EQ(read("pak", "first.txt"), std::string(50, 'A'));
    EXPECT_EQ(read("pak", "last.txt"), std::string(56, 'G'));
    struct Case
    {
        const char* name;
        const char* line;
    };
    // Both size fields of 'long.txt' and 'wrap.txt' were patched to the same value, so it is the
    // range check that drops them and not the check for differing sizes, which refuses a whole
    // pack.
    const Case cases[] = {{"past.txt", "invalid local header offset"},
                          {"cut.txt", "invalid local header offset"},
                          {"long.txt", "data "},
                          {"wrap.txt", "data "},
                          {"extra.txt", "data "}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(kernel.logger().contains(std::string("FileSystemZip::initialize file '") + c.name + "' " +
                                             c.line));
        EXPECT_FALSE(service->existFile(str("pak"), str(c.name), nullptr));
        EXPECT_EQ(read("pak", c.name), "<null>");
    }

    // A name holding a zero byte is refused as in every group.
    kernel.logger().clear();
    // The length of 10 takes in the zero after the 9 visible characters. A lookup that stopped at
    // the zero would find the real 'first.txt'; the log shows the name only up to there.
    const const_string zero = Helper::stringizeStringSize(kernel.provider(), "first.txt\0", 10);
    EXPECT_FALSE(service->existFile(str("pak"), zero, nullptr));
    EXPECT_EQ(service->openInputFile(str("pak"), zero), nullptr);
    EXPECT_TRUE(kernel.logger().contains("FileSystemZip::existFile refused path 'first.txt' outside group"));
    EXPECT_TRUE(
        kernel.logger().contains("FileSystemZip::openInputFile refused path 'first.txt' outside group"));
}

TEST_F(ZipGroupTest, Zip64PaksAreRefusedAndAnEmptyScanIsReported)
{
    // zipfile writes ZIP64 end records past 65 535 entries.
    python(R"(
with zipfile.ZipFile('big.zip', 'w', zipfile.ZIP_STORED) as pak:
    for index in range(65536):
        pak.writestr('%05x' % index, b'x')
with zipfile.ZipFile('pak.zip', 'w', zipfile.ZIP_STORED) as pak:
    pak.writestr('a.txt', b'alpha')
    pak.writestr('b.txt', b'beta')
data = bytearray(open('pak.zip', 'rb').read())
size = struct.unpack_from('<I', data, len(data) - 22 + 12)[0]
struct.pack_into('<I', data, len(data) - 22 + 12, size - 10)
open('short.zip', 'wb').write(bytes(data))
struct.pack_into('<I', data, len(data) - 22 + 12, 0)
open('none.zip', 'wb').write(bytes(data))
)");
    EXPECT_FALSE(mount("big", "big.zip"));
    EXPECT_TRUE(kernel.logger().contains("FileSystemZip::initialize ZIP64 pack '" + pakPath("big.zip") +
                                         "' is not supported"));
    // A ZIP64 pack is refused as a whole, with none of its entries served.
    EXPECT_FALSE(service->hasFileGroup(str("big")));

    // A directory size too small for the first header: the pack mounts empty, as before, but says so.
    for (const char* pak : {"short.zip", "none.zip"})
    {
        SCOPED_TRACE(pak);
        kernel.logger().clear();
        // The real directory has two headers of 46 + 5 bytes, 102 in all; 'short.zip' claims 92
        // and 'none.zip' claims 0. Both mounts succeed, so the log line is what tells them from a
        // good one. The file name doubles as group name, which gives each mounted pack its own
        // group.
        ASSERT_TRUE(mount(pak, pak));
        EXPECT_TRUE(kernel.logger().contains("FileSystemZip::initialize central directory of zip " +
                                             pakPath(pak) +
                                             " gives none of the 2 entries its end record counts"));
        EXPECT_FALSE(service->existFile(str(pak), str("a.txt"), nullptr));
    }

    // The intact pack says nothing of the kind.
    kernel.logger().clear();
    ASSERT_TRUE(mount("pak", "pak.zip"));
    EXPECT_EQ(read("pak", "b.txt"), "beta");
    EXPECT_FALSE(kernel.logger().contains("gives none"));
}

TEST_F(ZipGroupTest, PaksThatLieAreRefused)
{
    python(R"(
with zipfile.ZipFile('pak.zip', 'w') as pak:
    pak.writestr('first.txt', b'1' * 100)
    pak.writestr('second.txt', b'2' * 200)
)");
    const std::string pak = readFile(pakPath("pak.zip"));
    // The pack has no comment, so the end record is its last 22 bytes and holds the directory
    // offset at byte 16. The headers have no extra field or comment either, so the second follows
    // after 46 bytes and the name: 379 + 46 + 9 = 434. The signature checks confirm both positions
    // before anything is patched.
    const size_t end = pak.size() - 22;
    const size_t directory = u32(pak, end + 16);
    const size_t second = directory + 46 + std::strlen("first.txt");
    ASSERT_EQ(u32(pak, directory), 0x02014B50u);
    ASSERT_EQ(u32(pak, second), 0x02014B50u);

    struct Case
    {
        const char* what;
        std::function<void(std::string&)> patch;
        const char* line;
    };
    // Unlike an entry whose data lies out of range, which is dropped alone, each of these lies
    // refuses the whole pack. The size end + 1 is the smallest that cannot fit in front of the end
    // record. The last case sets the unpacked size to 99 while the packed size stays 100.
    const std::vector<Case> cases = {
        {"directory size past the start", [&](std::string& p) { put32(p, end + 12, 0xFFFFFFFF); },
         "central directory size"},
        {"directory size one too large",
         [&](std::string& p) { put32(p, end + 12, static_cast<uint32_t>(end + 1)); },
         "central directory size"},
        {"name length past the end", [&](std::string& p) { put16(p, second + 28, 0xFFFF); }, "runs past"},
        {"extra length past the end", [&](std::string& p) { put16(p, second + 30, 0x8000); }, "runs past"},
        {"comment length past the end", [&](std::string& p) { put16(p, directory + 32, 0x4000); },
         "runs past"},
        {"sizes that differ", [&](std::string& p) { put32(p, directory + 24, 99); }, "sizes differ"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case patches a new copy, so the damage does not add up.
        std::string lying = pak;
        c.patch(lying);
        dir.write("lying.zip", lying);
        kernel.logger().clear();
        EXPECT_FALSE(mount("lying", "lying.zip"));
        EXPECT_TRUE(kernel.logger().contains(std::string("FileSystemZip::initialize")));
        EXPECT_TRUE(kernel.logger().contains(c.line)) << kernel.logger().text();
        EXPECT_FALSE(service->hasFileGroup(str("lying")));
    }

    // The untouched pak mounts.
    dir.write("honest.zip", pak);
    // The same bytes without a patch must mount, which shows that the refusals came from the
    // patches.
    ASSERT_TRUE(mount("honest", "honest.zip"));
    EXPECT_EQ(read("honest", "second.txt"), std::string(200, '2'));
}
