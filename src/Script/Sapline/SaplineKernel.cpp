#include "Script/Sapline/SaplineInternal.h"

#include "Kernel/Core/SmallBlockAllocator.h"
#include "Script/Sapline/SaplineKernelInternal.h"
#include "Script/Sapline/SaplineTypeCast.h"

#include <marshal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int Py_DevelopmentModeFlag = 0;

namespace Sapline
{
namespace
{
// Class id registry: 256 entries, id 0 meaning free.
struct ClassTypeEntry
{
    uint32_t id;
    const char* name;
};

ClassTypeEntry s_classTypes[256] = {};
uint32_t s_classTypeCounter = 0;
bool s_classTypesReady = false;

Tolvex::intrusive_ptr<type_cast> s_typeCasts[256];

bool s_useSmallBlockAllocator = true;
bool s_useInterpreterObjectAllocator = false;

// Modules a script may import: those the design names and those the interpreter needs for itself.
const char* const s_allowedModules[] = {"marshal",
                                        "math",
                                        "gc",
                                        "_weakref",
                                        "_ast",
                                        "pickle",
                                        "_pickle",
                                        "io",
                                        "_io",
                                        "builtins",
                                        "sys",
                                        "_imp",
                                        "_abc",
                                        "abc",
                                        "_codecs",
                                        "codecs",
                                        "_warnings",
                                        "_thread",
                                        "_signal",
                                        "posix",
                                        "time",
                                        "_frozen_importlib",
                                        "_frozen_importlib_external",
                                        "zipimport",
                                        "encodings",
                                        "_collections_abc",
                                        "_functools",
                                        "_operator",
                                        "_collections",
                                        "itertools",
                                        "_struct",
                                        "_sre",
                                        "_stat",
                                        "errno",
                                        "_weakrefset",
                                        nullptr};

// Standard library folder used while the interpreter starts (for `encodings`); the interpreter's own
// path search is the fallback when it is missing.
#ifndef ENGINEHOST_PYTHON_STDLIB
#define ENGINEHOST_PYTHON_STDLIB ""
#endif

// The standard-library modules the interpreter loads at start-up, compiled at optimisation level 2 (see
// tools/compile_stdlib.py), stand in a folder "python-cache" beside the executable: the build writes it
// beside `enginehost`, and a game folder gets a copy with the executable. A process whose executable has
// no such folder (the test and benchmark programs of the build tree) takes the build's own. The folder's
// file "cache_tag" names the interpreter version it was compiled by ("cpython-311"); a folder of another
// version is not used. The interpreter reads the compiled modules there, falls back to the source when
// one is missing or stale, and writes none.
#ifndef ENGINEHOST_PYTHON_CACHE
#define ENGINEHOST_PYTHON_CACHE ""
#endif

constexpr const char* CacheFolderName = "python-cache";
constexpr const char* CacheTagFile = "cache_tag";

bool isFolder_(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "cpython-" and the running interpreter's major and minor version: the tag of its compiled files.
std::string interpreterCacheTag_()
{
    const char* version = Py_GetVersion();
    std::string digits;
    int dots = 0;
    for (const char* c = version; *c != '\0' && dots < 2; ++c)
    {
        if (*c == '.')
        {
            ++dots;
        }
        else if (*c >= '0' && *c <= '9')
        {
            digits += *c;
        }
        else
        {
            break;
        }
    }
    return "cpython-" + digits;
}

bool cacheTagMatches_(const std::string& folder)
{
    FILE* file = std::fopen((folder + "/" + CacheTagFile).c_str(), "rb");
    if (file == nullptr)
    {
        return false;
    }
    char buffer[64] = {};
    const size_t length = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    std::string tag(buffer, length);
    while (!tag.empty() && (tag.back() == '\n' || tag.back() == '\r'))
    {
        tag.pop_back();
    }
    return tag == interpreterCacheTag_();
}

std::string executableFolder_()
{
    std::string buffer(4096, '\0');
    for (;;)
    {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
        {
            return std::string();
        }
        if (static_cast<size_t>(length) < buffer.size())
        {
            buffer.resize(static_cast<size_t>(length));
            const std::string::size_type slash = buffer.rfind('/');
            return slash == std::string::npos ? std::string() : buffer.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The cache folder to start with, or empty for none.
std::string compiledModuleFolder_()
{
    const std::string beside = executableFolder_();
    if (!beside.empty() && isFolder_(beside + "/" + CacheFolderName))
    {
        const std::string folder = beside + "/" + CacheFolderName;
        return cacheTagMatches_(folder) ? folder : std::string();
    }
    const std::string build = ENGINEHOST_PYTHON_CACHE;
    return isFolder_(build) && cacheTagMatches_(build) ? build : std::string();
}

bool hasEncodings_(const std::string& folder)
{
    struct stat info;
    const std::string landmark = folder + "/encodings/__init__.py";
    return !folder.empty() && ::stat(landmark.c_str(), &info) == 0;
}

PyMemAllocatorEx s_smallBlockObjectAllocator = {
    nullptr, [](void*, size_t n) { return Tolvex::allocator_malloc(n); },
    [](void*, size_t count, size_t size) { return Tolvex::allocator_calloc(count, size); },
    [](void*, void* p, size_t n) { return Tolvex::allocator_realloc(p, n); },
    [](void*, void* p) { Tolvex::allocator_free(p); }};

// The run-time heap, to measure the small-block allocator against.
PyMemAllocatorEx s_heapObjectAllocator = {
    nullptr, [](void*, size_t n) { return std::malloc(n != 0 ? n : 1); },
    [](void*, size_t count, size_t size)
    { return std::calloc(count != 0 ? count : 1, size != 0 ? size : 1); },
    [](void*, void* p, size_t n) { return std::realloc(p, n != 0 ? n : 1); },
    [](void*, void* p) { std::free(p); }};

bool startInterpreter_(bool debug, bool install_signal_handlers)
{
    if (!s_useInterpreterObjectAllocator)
    {
        PyMem_SetAllocator(PYMEM_DOMAIN_OBJ,
                           s_useSmallBlockAllocator ? &s_smallBlockObjectAllocator : &s_heapObjectAllocator);
    }

    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.use_environment = 0;
    config.site_import = 0;
    config.install_signal_handlers = install_signal_handlers ? 1 : 0;
    config.optimization_level = debug ? 0 : 2;
    config.use_hash_seed = 1;
    config.hash_seed = 0;
    config.parse_argv = 0;
    config.write_bytecode = 0;
    config.user_site_directory = 0;

    PyStatus status = PyStatus_Ok();
    const std::string stdlib = ENGINEHOST_PYTHON_STDLIB;
    if (hasEncodings_(stdlib))
    {
        wchar_t* path = Py_DecodeLocale(stdlib.c_str(), nullptr);
        if (path != nullptr)
        {
            config.module_search_paths_set = 1;
            status = PyWideStringList_Append(&config.module_search_paths, path);
            PyMem_RawFree(path);
        }
    }
    const std::string cache = compiledModuleFolder_();
    if (!PyStatus_Exception(status) && !cache.empty())
    {
        status = PyConfig_SetBytesString(&config, &config.pycache_prefix, cache.c_str());
    }
    if (!PyStatus_Exception(status))
    {
        status = Py_InitializeFromConfig(&config);
    }
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
    {
        std::printf("Sapline: interpreter start failed: %s\n",
                    status.err_msg != nullptr ? status.err_msg : "");
        return false;
    }
    return true;
}

// Start-up imports while the standard library is still on the path, then the allow-list takes the place
// of the interpreter's finders and the path is emptied.
const char* const s_restrictImports = R"(
import sys
import pickle
import _frozen_importlib
import _frozen_importlib_external

class AllowedModuleFinder:
    def __init__(self, finder, names, packages):
        self.finder = finder
        self.names = names
        self.packages = packages
    def find_spec(self, name, path=None, target=None):
        if name in self.names or name.partition('.')[0] in self.packages:
            return self.finder.find_spec(name, path, target)
        return None
    def invalidate_caches(self):
        pass

sys.meta_path[:] = [
    AllowedModuleFinder(_frozen_importlib.BuiltinImporter, allowed, ()),
    AllowedModuleFinder(_frozen_importlib.FrozenImporter, allowed, ()),
    AllowedModuleFinder(_frozen_importlib_external.PathFinder, (), ('encodings',)),
]
sys.path[:] = []
sys.path_importer_cache.clear()
)";

bool restrictImports_()
{
    PyObject* globals = PyDict_New();
    PyObject* allowed = PyFrozenSet_New(nullptr);
    bool ok = globals != nullptr && allowed != nullptr &&
              PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) == 0;
    for (const char* const* name = s_allowedModules; ok && *name != nullptr; ++name)
    {
        PyObject* text = PyUnicode_FromString(*name);
        ok = text != nullptr && PySet_Add(allowed, text) == 0;
        Py_XDECREF(text);
    }
    ok = ok && PyDict_SetItemString(globals, "allowed", allowed) == 0;
    PyObject* result = ok ? PyRun_String(s_restrictImports, Py_file_input, globals, globals) : nullptr;
    ok = result != nullptr;
    Py_XDECREF(result);
    Py_XDECREF(allowed);
    Py_XDECREF(globals);
    if (!ok)
    {
        check_error();
    }
    return ok;
}
} // namespace

namespace detail
{
void use_small_block_allocator(bool enabled)
{
    s_useSmallBlockAllocator = enabled;
    s_useInterpreterObjectAllocator = false;
}

void use_interpreter_object_allocator()
{
    s_useInterpreterObjectAllocator = true;
}
} // namespace detail

// Start and stop.

bool initialize(bool debug, bool install_signal_handlers)
{
    if (Py_IsInitialized())
    {
        std::printf("Sapline: the interpreter is already running\n");
        return false;
    }
    if (!startInterpreter_(debug, install_signal_handlers))
    {
        return false;
    }
    if (!restrictImports_())
    {
        return false;
    }
    if (!initialize_class_type_ids() || !initialize_type_casts())
    {
        return false;
    }
    if (!detail::initialize_pointer_type() || !detail::initialize_method_types() ||
        !detail::initialize_member_type() || !detail::initialize_class_type_scopes() ||
        !detail::initialize_function_types())
    {
        return false;
    }
    return true;
}

void finalize()
{
    if (!Py_IsInitialized())
    {
        return;
    }
    // The layer drops its own references to script objects first; objects that die while the interpreter
    // stops still find their class scopes and run their destroy callbacks.
    clearReprRing_();
    s_currentModule = nullptr;
    detail::release_class_type_scope_objects();
    detail::finalize_function_types();
    detail::finalize_member_type();
    detail::finalize_method_types();
    detail::finalize_pointer_type();
    Py_Finalize();
    detail::release_function_records();
    finalize_class_type_ids();
    detail::finalize_class_type_scopes();
    finalize_type_casts();
}

bool is_initialized()
{
    return Py_IsInitialized() != 0;
}

int get_python_version()
{
    return PY_MAJOR_VERSION * 100 + PY_MINOR_VERSION;
}

int set_stdout(PyObject* object)
{
    return PySys_SetObject("stdout", object);
}

int set_stderr(PyObject* object)
{
    return PySys_SetObject("stderr", object);
}

void set_syspath(PyObject* list)
{
    if (PySys_SetObject("path", list) != 0)
    {
        check_error();
    }
}

void add_module_finder(PyObject* finder)
{
    PyObject* metaPath = PySys_GetObject("meta_path");
    if (metaPath == nullptr || PyList_Insert(metaPath, 0, finder) != 0)
    {
        check_error();
    }
    Py_XDECREF(finder);
}

PyObject* get_builtins()
{
    return PyImport_ImportModule("builtins");
}

long marshal_magic_number()
{
    return PyImport_GetMagicNumber();
}

PyObject* marshal_get_object(const char* data, size_t size)
{
    return PyMarshal_ReadObjectFromString(data, static_cast<Py_ssize_t>(size));
}

const char* const* get_allowed_modules()
{
    return s_allowedModules;
}

// Class ids and type casts.

bool initialize_class_type_ids()
{
    // The registry outlives a stop of the interpreter: every user keeps its ids in statics, so a second
    // start in the same process must hand out the same ids.
    if (!s_classTypesReady)
    {
        for (ClassTypeEntry& entry : s_classTypes)
        {
            entry = ClassTypeEntry{};
        }
        s_classTypeCounter = 0;
        s_classTypesReady = true;
    }
    return true;
}

const char* type_info_name(const std::type_info& info)
{
    const char* name = info.name();
    return name[0] == '*' ? name + 1 : name;
}

uint32_t get_class_type_id(const std::type_info& info)
{
    const char* name = type_info_name(info);
    for (const ClassTypeEntry& entry : s_classTypes)
    {
        if (entry.id != 0 && std::strcmp(entry.name, name) == 0)
        {
            return entry.id;
        }
    }
    // Slot 0 of the scope and cast tables is never used: ids run from 1 to 255.
    if (s_classTypeCounter >= 255)
    {
        throw_exception();
    }
    for (ClassTypeEntry& entry : s_classTypes)
    {
        if (entry.id == 0)
        {
            entry.name = name;
            entry.id = ++s_classTypeCounter;
            return entry.id;
        }
    }
    throw_exception();
}

const char* get_class_type_name(uint32_t class_id)
{
    if (class_id != 0)
    {
        for (const ClassTypeEntry& entry : s_classTypes)
        {
            if (entry.id == class_id)
            {
                return entry.name;
            }
        }
    }
    throw_exception();
}

uint32_t get_class_type_count()
{
    return s_classTypeCounter;
}

void finalize_class_type_ids() {}

bool initialize_type_casts()
{
    return true;
}

void registration_type_cast(uint32_t class_id, const Tolvex::intrusive_ptr<type_cast>& cast)
{
    if (class_id < 256)
    {
        s_typeCasts[class_id] = cast;
    }
}

type_cast* find_type_cast(uint32_t class_id)
{
    return class_id < 256 ? s_typeCasts[class_id].get() : nullptr;
}

void finalize_type_casts()
{
    for (auto& cast : s_typeCasts)
    {
        cast.reset();
    }
}
} // namespace Sapline
