// Importing a package of 50 compiled modules (1 MiB of source) from a zip pack through the pack finder,
// against importing the same sources with the interpreter's standard importer from a folder: once
// compiling the sources on every import, and once with the standard importer's compiled-file cache warm
// (what a user would have), in one run. Garbage collection runs between imports, outside the timing.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Files/ArchiveService.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptEngine.h"
#include "System/Win32FileSystem/FileBenchKernel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace
{
using namespace Ostrel;
using Tolvex::const_string;

// Modules are numbered from 0, so the last one is m49, a name the check in `importPackage` spells
// out; another count needs that text changed too.
constexpr int ModuleCount = 50;
// Shared out by integer division: 1048576 / 50 gives a floor of 20971 bytes for each module, and
// the real total ends somewhat above 1 MiB.
constexpr size_t SourceBytes = 1024 * 1024;

// Module names reach the finder as script strings; the script API's "ConstString" class converts them
// through the script service. This is its cast, as far as the import needs it.
class NameCast final : public Sapline::type_cast_result<const_string>
{
public:
    // The script service is borrowed, not owned, and has to stay alive for as long as this cast
    // can be called.
    explicit NameCast(ScriptServiceInterface* script) : m_script(script) {}
    PyObject* wrap_value(const const_string& value) override
    {
        // Returns a new reference. The length is passed explicitly, so the text is not cut at an
        // embedded zero byte; bytes that are not valid UTF-8 give null with a Python error set.
        return PyUnicode_FromStringAndSize(value.c_str(), static_cast<Py_ssize_t>(value.size()));
    }
    bool extract_value(PyObject* object, const_string& out) override
    {
        return m_script->stringize(object, out);
    }

private:
    ScriptServiceInterface* m_script;
};

// One module of about SourceBytes / ModuleCount bytes: constants, functions and a class.
std::string moduleSource(int index)
{
    // SCALE makes the modules differ: index 0 gives 1 and index 49 gives 50.
    std::string text = "import math\n\nSCALE = " + std::to_string(index + 1) + "\n\n";
    int part = 0;
    // The size is tested only before a part is begun, so a module always ends on a whole table,
    // function and class and passes the floor by less than one part. TABLE_0 therefore exists in
    // every module.
    while (text.size() < SourceBytes / ModuleCount)
    {
        const std::string n = std::to_string(part++);
        // Each table has three keys (name, weight, tags), the number the later completeness check
        // compares with. Its weight is worked out while the module is imported: part 4 of the
        // module with SCALE 3 gets 12.
        text += "TABLE_" + n + " = {'name': 'entry_" + n + "', 'weight': " + n +
                " * SCALE, 'tags': ('a', 'b')}\n\n";
        // Importing only creates the function object; the loop in its body does not run then.
        text += "def compute_" + n +
                "(x, y=2):\n"
                "    total = 0\n"
                "    for i in range(y):\n"
                "        total += math.sqrt(abs(x * i + " +
                n +
                "))\n"
                "    return total * SCALE\n\n";
        text += "class Item_" + n +
                ":\n"
                "    def __init__(self, value):\n"
                "        self.value = value\n"
                "    def scaled(self):\n"
                "        return compute_" +
                n + "(self.value) + TABLE_" + n + "['weight']\n\n";
    }
    return text;
}

bool writeFile(const std::filesystem::path& path, const std::string& text)
{
    // Does nothing when the folder is already there, and throws when it cannot be created.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode writes newlines unchanged, so the file size matches the `source.size()` summed
    // for the byte counter.
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Owns the generated packages, the kernel services and the one interpreter that all three
// benchmarks share. The constructor writes and compiles the files first, then starts the engine
// over them; the destructor undoes the engine part in reverse.
struct ImportBench
{
    ImportBench()
    {
        const std::filesystem::path root = dir.path;
        size_t total = 0;
        std::string init;
        for (int index = 0; index != ModuleCount; ++index)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "m%02d", index);
            const std::string source = moduleSource(index);
            total += source.size();
            // The same text goes to three packages, so the benchmarks differ only in how it is
            // loaded: bigpkg is compiled into the pack, srcpkg stays source only, and warmpkg gets
            // a compiled-file cache.
            writeFile(root / "src" / "bigpkg" / (std::string(name) + ".py"), source);
            writeFile(root / "plain" / "srcpkg" / (std::string(name) + ".py"), source);
            writeFile(root / "plain" / "warmpkg" / (std::string(name) + ".py"), source);
            // The package's __init__ imports every module, so one import of the package loads all
            // fifty.
            init += std::string("from . import ") + name + "\n";
        }
        writeFile(root / "src" / "bigpkg" / "__init__.py", init);
        writeFile(root / "plain" / "srcpkg" / "__init__.py", init);
        writeFile(root / "plain" / "warmpkg" / "__init__.py", init);
        // Counts one copy of the modules, without the __init__ file.
        sourceBytes = total;

        const std::string tools = std::string(ENGINEHOST_SOURCE_DIR) + "/tools/compile_scripts.py";
        const std::string compile = "/usr/bin/python3 '" + tools + "' '" + (root / "src").string() + "' '" +
                                    (root / "pak" / "Scripts").string() + "'";
        // Entries are named relative to pak and so begin with Scripts/, the folder later given to
        // `addModulePath`. ZIP_STORED leaves them uncompressed, which keeps decompression out of
        // the import time. The Python code sits in double quotes for the shell and so uses only
        // single quotes itself.
        const std::string zip = "cd '" + root.string() +
                                "' && /usr/bin/python3 -c \"import os, zipfile\n"
                                "with zipfile.ZipFile('scripts.zip', 'w', zipfile.ZIP_STORED) as z:\n"
                                "    for d, s, fs in os.walk('pak'):\n"
                                "        for f in sorted(fs):\n"
                                "            p = os.path.join(d, f)\n"
                                "            z.write(p, os.path.relpath(p, 'pak'))\n\"";
        // The warm cache: compiled files at the interpreter's optimisation level 2 in the package's own
        // __pycache__ folder, where the standard importer looks once sys.pycache_prefix is cleared.
        const std::string warm = "/usr/bin/python3 -OO -m compileall -q '" +
                                 (root / "plain" / "warmpkg").string() + "' > /dev/null";
        // The order matters: the zip step packs what the compile step wrote. A non-zero exit stops
        // the chain and leaves `ready` false, which the benchmarks report as a failed set-up.
        ready = std::system(compile.c_str()) == 0 && std::system(zip.c_str()) == 0 &&
                std::system(warm.c_str()) == 0;

        createArchiveService(&archive);
        kernel.provider->registerService("ArchiveService", archive);
        ServiceProviderInterface* provider = kernel.provider;
        ScriptServiceInterface* service = nullptr;
        createScriptEngine(&service);
        script = static_cast<ScriptEngine*>(service);
        provider->registerService("ScriptService", script);
        ready = ready && script->initialize();
        Sapline::registration_type_cast(Sapline::class_id<const_string>(),
                                        Sapline::type_cast_ptr(new NameCast(script)));
        ready = ready && kernel.fileService->mountFileSystem(kernel.str("scripts"), const_string::none(),
                                                             kernel.str((root / "scripts.zip").string()),
                                                             kernel.str("zip"), false);
        script->addModulePath(kernel.str("scripts"), {kernel.str("Scripts")});

        // The standard importer over the folder of sources: the isolated start-up emptied sys.path and
        // left only the pack finder and an allow-list on the meta-path.
        const std::string setup = "import sys, _frozen_importlib_external\n"
                                  "sys.path[:] = ['" +
                                  (root / "plain").string() +
                                  "']\n"
                                  "sys.meta_path.append(_frozen_importlib_external.PathFinder)\n"
                                  "sys.dont_write_bytecode = True\n"
                                  "sys.pycache_prefix = None\n"
                                  "import gc\n";
        globals = PyDict_New();
        // `PyEval_GetBuiltins` returns a borrowed reference and the dictionary takes its own, so
        // nothing is released here.
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
        ready = ready && run(setup.c_str());
    }

    ~ImportBench()
    {
        // The dictionary has to be released while the interpreter still runs, hence before
        // `finalize`. Each service is unregistered before it is destroyed, so the provider never
        // hands out a dead one.
        Py_XDECREF(globals);
        script->finalize();
        kernel.provider->unregisterService("ScriptService");
        destroyScriptEngine(script);
        kernel.provider->unregisterService("ArchiveService");
        destroyArchiveService(archive);
    }

    bool run(const char* code)
    {
        // One dictionary serves as globals and locals, so names bound by one call, such as gc or
        // an imported package, are there for the next.
        PyObject* result = PyRun_String(code, Py_file_input, globals, globals);
        if (result == nullptr)
        {
            // Prints the error and also clears it, so the next call does not start with an
            // exception pending.
            PyErr_Print();
            return false;
        }
        Py_DECREF(result);
        return true;
    }

    // Declared before `kernel` and so destroyed after it: the kernel with its mounted zip goes
    // first, then the folder object.
    Bench::BenchTempDir dir;
    Bench::FileBenchKernel kernel;
    ArchiveServiceInterface* archive = nullptr;
    ScriptEngine* script = nullptr;
    PyObject* globals = nullptr;
    size_t sourceBytes = 0;
    bool ready = false;
};

ImportBench& bench()
{
    // Built on the first call, which comes before the timed loop, and kept until the program
    // exits.
    static ImportBench instance;
    return instance;
}

void importPackage(benchmark::State& state, const char* package)
{
    ImportBench& b = bench();
    if (!b.ready)
    {
        state.SkipWithError("set-up failed");
        return;
    }
    // The keys are collected into a list first, because deleting from sys.modules while iterating
    // over it raises an error. Comparing the part before the first dot takes bigpkg and bigpkg.m07
    // but leaves math loaded.
    const std::string purge = std::string("for k in [k for k in sys.modules if k.split('.')[0] == '") +
                              package + "']: del sys.modules[k]\ngc.collect()\n";
    // Automatic collection is off during the import, so a collection cannot start in the middle of
    // the timed part.
    const std::string import = std::string("gc.disable()\nimport ") + package + "\ngc.enable()\n";
    // Outside the timed part, and no assert statement: the interpreter runs optimised and drops those.
    const std::string check = std::string("if len(") + package +
                              ".m49.TABLE_0) != 3:\n    raise AssertionError('the last module is not whole')\n";
    for (auto _ : state)
    {
        state.PauseTiming();
        b.run(purge.c_str());
        state.ResumeTiming();
        if (!b.run(import.c_str()))
        {
            state.SkipWithError("import failed");
            break;
        }
        state.PauseTiming();
        const bool whole = b.run(check.c_str());
        // Timing resumes before the result is tested, so pause and resume stay paired on the
        // failing path too.
        state.ResumeTiming();
        if (!whole)
        {
            state.SkipWithError("import gave an incomplete module");
            break;
        }
    }
    // Fifty modules plus the package's own __init__, 51 in all.
    state.counters["modules"] = ModuleCount + 1;
    state.counters["source_KiB"] = static_cast<double>(b.sourceBytes) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.sourceBytes));
}

void BM_ImportCompiledFromZipPack(benchmark::State& state)
{
    importPackage(state, "bigpkg");
}

void BM_ImportSourcesWithStandardImporter(benchmark::State& state)
{
    importPackage(state, "srcpkg");
}

void BM_ImportWarmCacheWithStandardImporter(benchmark::State& state)
{
    importPackage(state, "warmpkg");
}

// Without `UseRealTime`, the iteration count and byte rate follow processor time, not wall time.
BENCHMARK(BM_ImportCompiledFromZipPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSourcesWithStandardImporter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWarmCacheWithStandardImporter)->Unit(benchmark::kMillisecond);
} // namespace
