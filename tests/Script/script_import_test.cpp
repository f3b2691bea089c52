/*
 * Checks how script modules are found in mounted packs, loaded, cached and refused. Each test
 * follows the same order: write sources, compile them to .pyz files, mount the result under a name
 * and add its search paths, and only then import. The parameterised tests do this once with a
 * folder and once with a zip, expecting the same answers from both. Imports go through the script
 * service's importModule, through import statements and through direct calls of the finder, and
 * the outcome is read from `sys.modules`, from module attributes and from the log.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptTestKernel.h"

#include "Script/Sapline/Sapline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// The sources of the packs: a package with a submodule, plain modules, a module whose body raises and
// one whose own import fails.
void writeSources(const ScriptTestKernel& kernel, const std::string& folder)
{
    // The counter lives in builtins, outside the module, so a second run of the body would raise
    // it to 2 even if the module object were replaced. SEEN_FILE records `__file__` while the body
    // runs, which shows that it is set beforehand.
    kernel.write(folder + "/pkg/__init__.py", "import builtins\n"
                                              "builtins.RUNS = getattr(builtins, 'RUNS', 0) + 1\n"
                                              "SEEN_FILE = __file__\n");
    // The relative import only works if `__package__` is right, and VALUE is then 2 * 21 = 42.
    kernel.write(folder + "/pkg/sub.py", "from . import helper\nVALUE = helper.twice(21)\n");
    kernel.write(folder + "/pkg/helper.py", "def twice(x):\n    return 2 * x\n");
    kernel.write(folder + "/plain.py", "NAME = 'plain'\n");
    kernel.write(folder + "/raises.py", "raise ValueError('module body failed')\n");
    kernel.write(folder + "/importsmissing.py", "import nowhere_to_be_found\n");
}

// The parameter chooses the storage of the pack, "dir" or "zip"; the tests themselves do not look
// at it.
class PackImportTest : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        writeSources(kernel, "src");
        ASSERT_TRUE(kernel.compile("src", "pack/Scripts"));
        if (std::string(GetParam()) == "zip")
        {
            ASSERT_TRUE(kernel.zip("pack", "pack.zip"));
            // With the folder gone, the modules can only come from the archive.
            std::filesystem::remove_all(kernel.dir().path() / "pack");
            ASSERT_TRUE(kernel.mountZip("scripts", "pack.zip"));
        }
        else
        {
            ASSERT_TRUE(kernel.mountDir("scripts", "pack"));
        }
        // The path is relative to the mounted root: the files were compiled into pack/Scripts and
        // pack is what was mounted.
        kernel.addModulePath("scripts", {"Scripts"});
    }

    ScriptTestKernel kernel;
};
} // namespace

TEST_P(PackImportTest, PackageWithSubmodule)
{
    // For a dotted name the service answers the submodule itself, not the top package as
    // `__import__` would. The pointer is compared with the entry in `sys.modules` below.
    PyObject* sub = kernel.script()->importModule(kernel.str("pkg.sub"));
    ASSERT_NE(sub, nullptr);
    // The finder sits first in `sys.meta_path`, so it is asked before the interpreter's own
    // finders.
    ASSERT_TRUE(kernel.run("import sys, pkg, pkg.sub\nfinder = sys.meta_path[0]\n"));
    EXPECT_EQ(kernel.eval("pkg.sub is sys.modules['pkg.sub']"), "True");
    EXPECT_EQ(PyDict_GetItemString(PySys_GetObject("modules"), "pkg.sub"), sub);
    EXPECT_EQ(kernel.eval("pkg.sub.VALUE"), "42");
    // Having a `__path__` is what makes Python treat a module as a package. Here it holds the
    // compiled init file, not a folder, and a plain submodule has none.
    EXPECT_EQ(kernel.eval("pkg.__path__"), "['pkg/__init__.pyz']");
    // `__file__` names the source, relative to the search path and without "Scripts/", whereas the
    // spec's origin names the compiled file with it.
    EXPECT_EQ(kernel.eval("(pkg.__file__, pkg.SEEN_FILE, pkg.sub.__file__)"),
              "('pkg/__init__.py', 'pkg/__init__.py', 'pkg/sub.py')");
    EXPECT_EQ(kernel.eval("hasattr(pkg.sub, '__path__')"), "False");
    EXPECT_EQ(kernel.eval(
                  "(pkg.__loader__ is finder, pkg.sub.__loader__ is finder, pkg.__spec__.loader is finder)"),
              "(True, True, True)");
    EXPECT_EQ(kernel.eval("(pkg.__package__, pkg.sub.__package__)"), "('pkg', 'pkg')");
    EXPECT_EQ(kernel.eval("type(finder).__name__"), "'ScriptModuleFinder'");

    // The code of a module runs once; the service answers its cached module.
    ASSERT_TRUE(kernel.run("import pkg.sub\nimport pkg\n"));
    EXPECT_EQ(kernel.script()->importModule(kernel.str("pkg.sub")), sub);
    EXPECT_EQ(kernel.script()->importModule(kernel.str("pkg")),
              PyDict_GetItemString(PySys_GetObject("modules"), "pkg"));
    // The package was requested by the service and by import statements, several times each, and
    // its body still ran once.
    EXPECT_EQ(kernel.eval("RUNS"), "1");
    EXPECT_EQ(kernel.textAt(LM_ERROR), "");
}

TEST_P(PackImportTest, FindAndLoadPairsOfTheFinder)
{
    ASSERT_TRUE(kernel.run("import sys\nfinder = sys.meta_path[0]\n"));
    // A found module is answered with the finder itself, which then serves as the loader; one that
    // is not found gives None.
    EXPECT_EQ(kernel.eval(
                  "(finder.find_module('plain', None) is finder, finder.find_module('pkg', None) is finder)"),
              "(True, True)");
    EXPECT_EQ(kernel.eval("finder.find_module('pkg.nothing', None)"), "None");
    // The name may also be bytes, and the list passed as search path does not change the answer.
    EXPECT_EQ(kernel.eval("finder.find_module(b'plain', ['ignored']) is finder"), "True");
    // Loading directly also enters the module into `sys.modules`, as an import statement would.
    ASSERT_TRUE(kernel.run("plain = finder.load_module('plain')\npkg = finder.load_module('pkg')\n"));
    EXPECT_EQ(kernel.eval("(plain.NAME, plain.__loader__ is finder, sys.modules['plain'] is plain)"),
              "('plain', True, True)");
    EXPECT_EQ(kernel.eval("(pkg.__path__, hasattr(plain, '__path__'), plain.__file__)"),
              "(['pkg/__init__.pyz'], False, 'plain.py')");
    // Finding answers None for an unknown name, but loading one has to raise, as it has no other
    // way to tell the caller.
    EXPECT_EQ(kernel.eval("finder.load_module('never.found')"), "<error>");
    EXPECT_NE(kernel.textAt(LM_ERROR).find("ImportError: ScriptModuleFinder can't load module 'never.found'"),
              std::string::npos);

    ASSERT_TRUE(kernel.run("spec = finder.find_spec('pkg.sub', None, None)\n"
                           "package = finder.find_spec('pkg', ['x'], None)\n"));
    // A plain module's spec has no search locations. The package's spec below has one, which also
    // makes its parent its own name 'pkg' and not an empty string.
    EXPECT_EQ(kernel.eval("(spec.name, spec.loader is finder, spec.origin, spec.submodule_search_locations)"),
              "('pkg.sub', True, 'Scripts/pkg/sub.pyz', None)");
    EXPECT_EQ(kernel.eval("(package.submodule_search_locations, package.parent)"),
              "(['pkg/__init__.pyz'], 'pkg')");
    // Answering None from create_module tells Python's import machinery to make an ordinary module
    // object itself.
    EXPECT_EQ(kernel.eval("(finder.find_spec('nothing', None, None), finder.create_module(spec))"),
              "(None, None)");
    // The method count is the binding layer's.
    EXPECT_EQ(kernel.eval("finder.find_module('plain')"), "<error>");
    EXPECT_NE(kernel.textAt(LM_ERROR).find("invalid method call args is not equal 1 != 2 in 'find_module'"),
              std::string::npos);
}

TEST_P(PackImportTest, FailedImportsAreLoggedAndTriedAgain)
{
    // The log separates two kinds of failure: "not exist" when a module could not be found,
    // "script" when a body raised something else. The module importsmissing does exist, yet it is
    // logged as "not exist" because the error that reaches the service is that of its own missing
    // import.
    EXPECT_EQ(kernel.script()->importModule(kernel.str("later")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("ScriptEngine: invalid import module 'later'(not exist)"));
    EXPECT_EQ(kernel.script()->importModule(kernel.str("raises")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("ScriptEngine: invalid import module 'raises'(script)"));
    EXPECT_NE(kernel.textAt(LM_ERROR).find("ValueError: module body failed"), std::string::npos);
    // A module whose body raised must not stay behind half filled, or the next import would answer
    // it as if it had loaded.
    EXPECT_EQ(kernel.eval("'raises' in __import__('sys').modules"), "False");
    EXPECT_EQ(kernel.script()->importModule(kernel.str("importsmissing")), nullptr);
    EXPECT_TRUE(kernel.logger().contains("ScriptEngine: invalid import module 'importsmissing'(not exist)"));
    // The service's own message is a warning, while the Python error text of a failing body goes
    // to the error log.
    for (const LogLine& line : kernel.logger().lines())
    {
        if (line.text.find("ScriptEngine: invalid import") != std::string::npos)
        {
            EXPECT_EQ(line.level, LM_WARNING);
        }
    }
    EXPECT_EQ(PyErr_Occurred(), nullptr);

    // A failed import is not cached: once a pack has the module, the next import finds it.
    kernel.write("late/Scripts/later.py", "READY = True\n");
    // The second pack is mounted under another name, beside the first, which stays in use.
    ASSERT_TRUE(kernel.compile("late/Scripts", "latepack/Scripts"));
    ASSERT_TRUE(kernel.mountDir("late", "latepack"));
    kernel.addModulePath("late", {"Scripts"});
    PyObject* later = kernel.script()->importModule(kernel.str("later"));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(kernel.eval("__import__('later').READY"), "True");
}

INSTANTIATE_TEST_SUITE_P(Packs, PackImportTest, testing::Values("dir", "zip"));

// Each name below exists in more than one place, and ORIGIN tells which copy was loaded.
TEST(ScriptImport, SearchOrderOverTwoPacks)
{
    ScriptTestKernel kernel;
    // pak1: Scripts; pak2: Scripts, then Lib.
    kernel.write("s1/a/__init__.py", "ORIGIN = 'pak1 package a'\n");
    // In pak1 a.b is a package, while pak2's Lib has it as a plain module.
    kernel.write("s1/a/b/__init__.py", "ORIGIN = 'pak1 package a.b'\n");
    kernel.write("s1/c.py", "ORIGIN = 'pak1 Scripts'\n");
    kernel.write("s2s/c.py", "ORIGIN = 'pak2 Scripts'\n");
    kernel.write("s2s/d.py", "ORIGIN = 'pak2 Scripts'\n");
    kernel.write("s2l/a/b.py", "ORIGIN = 'pak2 Lib'\n");
    kernel.write("s2l/d.py", "ORIGIN = 'pak2 Lib'\n");
    kernel.write("s2l/e/__init__.py", "ORIGIN = 'pak2 Lib package e'\n");
    kernel.write("s1/e.py", "ORIGIN = 'pak1 plain e'\n");
    ASSERT_TRUE(kernel.compile("s1", "pak1/Scripts"));
    ASSERT_TRUE(kernel.compile("s2s", "pak2/Scripts"));
    ASSERT_TRUE(kernel.compile("s2l", "pak2/Lib"));
    ASSERT_TRUE(kernel.mountDir("pak1", "pak1"));
    ASSERT_TRUE(kernel.mountDir("pak2", "pak2"));
    // The order of these calls is the search order: pak1/Scripts, pak2/Scripts, pak2/Lib.
    kernel.addModulePath("pak1", {"Scripts"});
    kernel.addModulePath("pak2", {"Scripts", "Lib"});

    // a.b: the plain module is looked for in every path before the package form in any.
    ASSERT_TRUE(kernel.run("import a.b, c, d, e\n"));
    // The package a comes from pak1 and its submodule from pak2, so the parent's `__path__` does
    // not tie the search to the parent's pack.
    EXPECT_EQ(kernel.eval("(a.ORIGIN, a.b.ORIGIN, hasattr(a.b, '__path__'))"),
              "('pak1 package a', 'pak2 Lib', False)");
    // c is in both packs and the one added first wins; d is in both paths of pak2 and Scripts
    // comes before Lib; e is a plain module in pak1, ahead of the package in Lib by path as well
    // as by form.
    EXPECT_EQ(kernel.eval("(c.ORIGIN, d.ORIGIN, e.ORIGIN)"),
              "('pak1 Scripts', 'pak2 Scripts', 'pak1 plain e')");
    // The origin is relative to the pack and does not name the mount, so files of two packs can
    // have the same origin.
    EXPECT_EQ(kernel.eval("a.__spec__.origin"), "'Scripts/a/__init__.pyz'");
    EXPECT_EQ(kernel.eval("a.b.__spec__.origin"), "'Lib/a/b.pyz'");
}

TEST(ScriptImport, PackModulesComeBeforeTheInterpreterOwnModules)
{
    ScriptTestKernel kernel;
    // A module already in `sys.modules` is answered from there without asking a finder, so the
    // test could show nothing.
    if (kernel.eval("'math' in __import__('sys').modules") == "True")
    {
        GTEST_SKIP() << "math was imported while the interpreter started";
    }
    kernel.write("src/math.py", "FROM_PACK = True\n");
    ASSERT_TRUE(kernel.compile("src", "pack/Scripts"));
    ASSERT_TRUE(kernel.mountDir("scripts", "pack"));
    kernel.addModulePath("scripts", {"Scripts"});
    ASSERT_TRUE(kernel.run("import math\n"));
    // The interpreter's own math has no such name, so the expression would give "<error>" if that
    // one had been loaded.
    EXPECT_EQ(kernel.eval("math.FROM_PACK"), "True");
}

TEST(ScriptImport, NamesThatWouldLeaveTheSearchPathFindNothing)
{
    ScriptTestKernel kernel;
    // This module is compiled into the root of the pack, one level above the search path Scripts.
    // Its body leaves a mark in builtins, which shows that it ran even if the import failed
    // afterwards.
    kernel.write("src/evil.py", "import builtins\nbuiltins.EVIL = True\n");
    // Makes the folder Scripts/x exist. Scripts/x/../../evil then resolves to the pack's root, so
    // the name is not refused merely because x is missing.
    kernel.write("src/Scripts/x/placeholder.py", "\n");
    ASSERT_TRUE(kernel.compile("src", "pack"));
    ASSERT_TRUE(kernel.mountDir("scripts", "pack"));
    kernel.addModulePath("scripts", {"Scripts"});
    // The doubled backslashes reach Python as two characters, and its string literal turns them
    // into one: x\..\..\evil.
    for (const char* name : {"x/../../evil", "x\\\\..\\\\..\\\\evil", "..evil", "x..evil", "evil.", ""})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(kernel.run(std::string("__import__('") + name + "')"));
        EXPECT_EQ(kernel.eval("'EVIL' in dir(__import__('builtins'))"), "False");
    }
    // The service takes the name without a Python literal in between, so this way in is tried
    // separately.
    EXPECT_EQ(kernel.script()->importModule(kernel.str("x/../../evil")), nullptr);
    EXPECT_EQ(kernel.eval("'EVIL' in dir(__import__('builtins'))"), "False");
}

// Broken compiled modules load nothing; each is logged as its fault says.
TEST(ScriptImport, BrokenCompiledModulesLoadNothing)
{
    ScriptTestKernel kernel;
    kernel.write("src/good.py", "GOOD = 'x' * 5000\n");
    ASSERT_TRUE(kernel.compile("src", "pack/Scripts"));
    const std::string tools = (sourceDir() / "tools").string();
    // A .pyz file is two little-endian 32-bit sizes, uncompressed then compressed, followed by a
    // zlib stream. The stream holds the magic number, four more bytes and the marshalled code.
    // pyz() builds a matching file unless u or c replaces one of the sizes, so each entry breaks a
    // single part of the format; the others are cut or patched from the good file.
    ASSERT_TRUE(kernel.python("import marshal, struct, zlib\n"
                              "sys.path.insert(0, '" +
                              tools +
                              "')\n"
                              "from compile_scripts import compile_source\n"
                              "import importlib.util\n"
                              "MAGIC = importlib.util.MAGIC_NUMBER\n"
                              "good = open('pack/Scripts/good.pyz', 'rb').read()\n"
                              "U, C = struct.unpack('<II', good[:8])\n"
                              "code = marshal.dumps(compile('X = 1', 'x.py', 'exec'))\n"
                              "def pyz(payload, u=None, c=None):\n"
                              "    packed = zlib.compress(payload)\n"
                              "    return struct.pack('<II', len(payload) if u is None else u,\n"
                              "                       len(packed) if c is None else c) + packed\n"
                              "files = {\n"
                              "    'wrongmagic': pyz(b'\\x00\\x01\\r\\n' + bytes(4) + code),\n"
                              "    'notcode': pyz(MAGIC + bytes(4) + marshal.dumps(12345)),\n"
                              "    'badmarshal': pyz(MAGIC + bytes(4) + b'\\xff\\xff'),\n"
                              "    'zero': b'',\n"
                              "    'header': good[:5],\n"
                              "    'truncated': good[:len(good) // 2],\n"
                              "    'longc': good[:4] + struct.pack('<I', C + 1) + good[8:],\n"
                              "    'smallu': pyz(MAGIC + bytes(4) + code, u=4),\n"
                              "    'hugeu': pyz(MAGIC + bytes(4) + code, u=0xFFFFFFFF),\n"
                              "    'lyingu': pyz(MAGIC + bytes(4) + code, u=20),\n"
                              "    'short': pyz(MAGIC),\n"
                              "    'inflates4': pyz(MAGIC, u=8),\n"
                              "    'garbage': struct.pack('<II', 100, 16) + bytes(range(16)),\n"
                              "}\n"
                              "for name, data in files.items():\n"
                              "    open('pack/Scripts/%s.pyz' % name, 'wb').write(data)\n"));
    ASSERT_TRUE(kernel.mountDir("scripts", "pack"));
    kernel.addModulePath("scripts", {"Scripts"});

    // A good module first: its bytes stay in the shared buffers and must never be taken for another's.
    ASSERT_NE(kernel.script()->importModule(kernel.str("good")), nullptr);

    struct Case
    {
        const char* name;
        const char* logged; // null: the finder logs nothing
    };
    // The first three files inflate properly and fail later, at the magic number or the code
    // object, so the size checks log nothing. 'header' has 5 of the 8 header bytes; 'longc' claims
    // one byte more than follows. 'short' and 'smallu' both state 4, below the 8 bytes that
    // precede the code. 'lyingu' states 20, which passes, but more data comes out. 'garbage'
    // states 16 compressed bytes and has them, so only inflating it can fail.
    const Case cases[] = {
        {"wrongmagic", nullptr},
        {"notcode", nullptr},
        {"badmarshal", nullptr},
        {"zero", "ScriptModuleFinder::unmarshal_code_ zero zero size"},
        {"header", "ScriptModuleFinder::unmarshal_code_ header short read of the header (file size 5)"},
        {"truncated", "ScriptModuleFinder::unmarshal_code_ truncated compressed size"},
        {"longc", "ScriptModuleFinder::unmarshal_code_ longc compressed size"},
        {"smallu", "ScriptModuleFinder::unmarshal_code_ smallu invalid uncompressed size 4"},
        {"hugeu", "ScriptModuleFinder::unmarshal_code_ hugeu invalid uncompressed size 4294967295"},
        {"lyingu", "ScriptModuleFinder::unmarshal_code_ uncompress failed"},
        {"short", "ScriptModuleFinder::unmarshal_code_ short invalid uncompressed size 4"},
        // Claims the smallest size the header check lets through, but the stream inflates to 4 bytes.
        {"inflates4", "ScriptModuleFinder::unmarshal_code_ inflates4 invalid uncompressed size 4"},
        {"garbage", "ScriptModuleFinder::unmarshal_code_ uncompress failed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the counts below belong to this module alone.
        kernel.logger().clear();
        EXPECT_EQ(kernel.script()->importModule(kernel.str(c.name)), nullptr);
        // The service reports the failure by a null result and the log, and must not leave the
        // Python error pending.
        EXPECT_EQ(PyErr_Occurred(), nullptr);
        std::string imported = "'";
        imported += c.name;
        imported += "' in __import__('sys').modules";
        EXPECT_EQ(kernel.eval(imported), "False");
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(kernel.logger().contains(c.logged)) << kernel.logger().text();
            // Exactly one line: the first fault found ends the load, with no further message.
            EXPECT_EQ(kernel.logger().countContaining("ScriptModuleFinder::unmarshal_code_"), 1u);
        }
        else
        {
            EXPECT_EQ(kernel.logger().countContaining("ScriptModuleFinder::unmarshal_code_"), 0u)
                << kernel.logger().text();
        }
        // Normally get() answers None here, whose dir() has no GOOD. The name would appear if the
        // bytes left from the good module had been run under this one's name.
        EXPECT_EQ(kernel.eval("'GOOD' in dir(__import__('sys').modules.get('" + std::string(c.name) + "'))"),
                  "False");
    }
    // The good module is still the good one.
    EXPECT_EQ(kernel.eval("len(__import__('good').GOOD)"), "5000");
}
