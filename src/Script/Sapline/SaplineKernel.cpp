#include "Script/Sapline/SaplineInternal.h"

#include "Kernel/SmallBlockAllocator.h"
#include "Script/Sapline/SaplineTypeCast.h"

#include <frameobject.h>
#include <marshal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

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

PyObject* s_currentModule = nullptr;

bool s_useSmallBlockAllocator = true;
bool s_useInterpreterObjectAllocator = false;

// The texts answered by object_repr and object_repr_type stay valid until this ring comes round again.
constexpr size_t ReprRingSize = 16;
PyObject* s_reprRing[ReprRingSize] = {};
size_t s_reprNext = 0;

const char* keepText_(PyObject* text)
{
    if (text == nullptr)
    {
        return nullptr;
    }
    const char* utf8 = PyUnicode_AsUTF8(text);
    if (utf8 == nullptr)
    {
        Py_DECREF(text);
        return nullptr;
    }
    Py_XDECREF(s_reprRing[s_reprNext]);
    s_reprRing[s_reprNext] = text;
    s_reprNext = (s_reprNext + 1) % ReprRingSize;
    return utf8;
}

void clearReprRing_()
{
    for (PyObject*& text : s_reprRing)
    {
        Py_CLEAR(text);
    }
}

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

// Folder of the standard-library modules compiled at optimisation level 2 when the project was built (see
// tools/compile_stdlib.py). The interpreter reads them there and falls back to the source when one is
// missing or stale; it writes none.
#ifndef ENGINEHOST_PYTHON_CACHE
#define ENGINEHOST_PYTHON_CACHE ""
#endif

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
    struct stat cacheInfo;
    const char* const cache = ENGINEHOST_PYTHON_CACHE;
    if (!PyStatus_Exception(status) && cache[0] != '\0' && ::stat(cache, &cacheInfo) == 0 &&
        S_ISDIR(cacheInfo.st_mode))
    {
        status = PyConfig_SetBytesString(&config, &config.pycache_prefix, cache);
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

void vformatInto_(char* buffer, size_t size, const char* format, va_list values)
{
    std::vsnprintf(buffer, size, format, values);
    buffer[size - 1] = '\0';
}

void raiseCurrentException_()
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        PyErr_NoMemory();
    }
    catch (const std::out_of_range& e)
    {
        PyErr_SetString(PyExc_IndexError, e.what());
    }
    catch (const std::exception& e)
    {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    catch (...)
    {
        PyErr_SetString(PyExc_RuntimeError, "unidentifiable C++ exception");
    }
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

void print_error_keep()
{
    if (PyErr_Occurred() == nullptr)
    {
        return;
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    Py_XINCREF(type);
    Py_XINCREF(value);
    Py_XINCREF(traceback);
    PyErr_Restore(type, value, traceback);
    PyErr_PrintEx(0);
    PyErr_Restore(type, value, traceback);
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

// Modules and code.

PyObject* module_import(const char* name, bool& exists)
{
    PyObject* module = PyImport_ImportModule(name);
    if (module != nullptr)
    {
        exists = true;
        return module;
    }
    if (PyErr_ExceptionMatches(PyExc_ImportError))
    {
        exists = false;
        PyErr_Clear();
        return nullptr;
    }
    check_error();
    exists = true;
    return nullptr;
}

PyObject* module_init(const char* name)
{
    return PyImport_AddModule(name);
}

void module_fini(PyObject* module)
{
    if (module == nullptr)
    {
        return;
    }
    _PyModule_Clear(module);
    Py_DECREF(module);
}

PyObject* module_dict(PyObject* module)
{
    return PyModule_GetDict(module);
}

int module_addobject(PyObject* module, const char* name, PyObject* object)
{
    return PyModule_AddObject(module, name, object);
}

PyObject* module_execcode(const char* name, PyObject* code)
{
    return PyImport_ExecCodeModule(name, code);
}

bool code_check(PyObject* object)
{
    return object != nullptr && PyCode_Check(object);
}

PyObject* code_compile_file(const char* source, const char* file_name)
{
    return Py_CompileString(source, file_name, Py_file_input);
}

PyObject* code_compile(const char* source, const char* file_name)
{
    PyObject* code = code_compile_file(source, file_name);
    if (code == nullptr)
    {
        check_error();
    }
    return code;
}

PyObject* exec(const char* source, PyObject* globals, PyObject* locals)
{
    PyObject* result = PyRun_StringFlags(source, Py_file_input, globals, locals, nullptr);
    if (result == nullptr)
    {
        check_error();
    }
    return result;
}

void set_currentmodule(PyObject* module)
{
    s_currentModule = module;
}

PyObject* get_currentmodule()
{
    return s_currentModule;
}

// Calls.

PyObject* ask_native(PyObject* callable, PyObject* args)
{
    PyObject* result = PyObject_CallObject(callable, args);
    check_error();
    return result;
}

PyObject* ask_va(PyObject* callable, const char* format, va_list values)
{
    PyObject* args = Py_VaBuildValue(format, values);
    if (args == nullptr)
    {
        check_error();
        return nullptr;
    }
    if (!PyTuple_Check(args))
    {
        PyObject* one = PyTuple_Pack(1, args);
        Py_DECREF(args);
        args = one;
        if (args == nullptr)
        {
            check_error();
            return nullptr;
        }
    }
    PyObject* result = PyObject_CallObject(callable, args);
    Py_DECREF(args);
    check_error();
    return result;
}

PyObject* ask(PyObject* callable, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PyObject* result = ask_va(callable, format, values);
    va_end(values);
    return result;
}

PyObject* ask_method_va(PyObject* object, const char* method, const char* format, va_list values)
{
    PyObject* callable = PyObject_GetAttrString(object, method);
    if (callable == nullptr)
    {
        // An object without the method answers None; the failed look-up is printed and cleared so that
        // no caller runs on with an error pending.
        check_error();
        Py_RETURN_NONE;
    }
    PyObject* result = ask_va(callable, format, values);
    Py_DECREF(callable);
    return result;
}

PyObject* ask_method(PyObject* object, const char* method, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PyObject* result = ask_method_va(object, method, format, values);
    va_end(values);
    return result;
}

void call_native(PyObject* callable, PyObject* args)
{
    Py_XDECREF(ask_native(callable, args));
}

void call_va(PyObject* callable, const char* format, va_list values)
{
    Py_XDECREF(ask_va(callable, format, values));
}

void call(PyObject* callable, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    call_va(callable, format, values);
    va_end(values);
}

void call_method_va(PyObject* object, const char* method, const char* format, va_list values)
{
    Py_XDECREF(ask_method_va(object, method, format, values));
}

void call_method(PyObject* object, const char* method, const char* format, ...)
{
    va_list values;
    va_start(values, format);
    call_method_va(object, method, format, values);
    va_end(values);
}

// References and constants.

void incref(PyObject* object)
{
    Py_XINCREF(object);
}

void decref(PyObject* object)
{
    Py_XDECREF(object);
}

size_t refcount(PyObject* object)
{
    return object != nullptr ? static_cast<size_t>(Py_REFCNT(object)) : 0;
}

PyObject* ret_none()
{
    Py_RETURN_NONE;
}

PyObject* ret_true()
{
    Py_RETURN_TRUE;
}

PyObject* ret_false()
{
    Py_RETURN_FALSE;
}

PyObject* ret_bool(bool value)
{
    return PyBool_FromLong(value ? 1 : 0);
}

PyObject* get_none()
{
    return Py_None;
}

PyObject* get_bool(bool value)
{
    return value ? Py_True : Py_False;
}

bool is_none(PyObject* object)
{
    return object == Py_None;
}

bool is_bool(PyObject* object)
{
    return object != nullptr && PyBool_Check(object);
}

bool is_true(PyObject* object)
{
    return object == Py_True;
}

// Attributes and types.

bool has_attr(PyObject* object, PyObject* name)
{
    return PyObject_HasAttr(object, name) != 0;
}

PyObject* get_attr(PyObject* object, PyObject* name)
{
    return PyObject_GetAttr(object, name);
}

bool set_attr(PyObject* object, PyObject* name, PyObject* value)
{
    if (PyObject_SetAttr(object, name, value) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool type_check(PyObject* object)
{
    return object != nullptr && PyType_Check(object);
}

PyTypeObject* object_type(PyObject* object)
{
    return Py_TYPE(object);
}

PyObject* object_dir(PyObject* object)
{
    return PyObject_Dir(object);
}

const char* object_repr(PyObject* object)
{
    PyObject* text = PyObject_Repr(object);
    if (text == nullptr)
    {
        PyErr_Clear();
        return nullptr;
    }
    const char* utf8 = keepText_(text);
    if (utf8 == nullptr)
    {
        PyErr_Clear();
    }
    return utf8;
}

const char* object_repr_type(PyObject* object)
{
    return object_repr(reinterpret_cast<PyObject*>(Py_TYPE(object)));
}

// Lists.

PyObject* list_new(size_t size)
{
    return PyList_New(static_cast<Py_ssize_t>(size));
}

bool list_check(PyObject* object)
{
    return object != nullptr && PyList_Check(object);
}

size_t list_size(PyObject* list)
{
    return static_cast<size_t>(PyList_Size(list));
}

PyObject* list_getitem(PyObject* list, size_t index)
{
    return PyList_GetItem(list, static_cast<Py_ssize_t>(index));
}

bool list_setitem(PyObject* list, size_t index, PyObject* item)
{
    if (PyList_SetItem(list, static_cast<Py_ssize_t>(index), item) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool list_insert(PyObject* list, size_t index, PyObject* item)
{
    if (PyList_Insert(list, static_cast<Py_ssize_t>(index), item) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool list_appenditem(PyObject* list, PyObject* item)
{
    if (PyList_Append(list, item) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

// Dicts.

PyObject* dict_new()
{
    return PyDict_New();
}

PyObject* dict_from(PyObject* object)
{
    PyObject* names = PyObject_Dir(object);
    if (names == nullptr)
    {
        check_error();
        return nullptr;
    }
    PyObject* dict = PyDict_New();
    if (dict == nullptr)
    {
        Py_DECREF(names);
        check_error();
        return nullptr;
    }
    const Py_ssize_t count = PyList_Size(names);
    for (Py_ssize_t i = 0; i != count; ++i)
    {
        PyObject* name = PyList_GetItem(names, i);
        PyObject* value = PyObject_GetAttr(object, name);
        if (value == nullptr)
        {
            // An attribute whose read fails is left out.
            PyErr_Clear();
            continue;
        }
        if (PyDict_SetItem(dict, name, value) != 0)
        {
            check_error();
        }
        Py_DECREF(value);
    }
    Py_DECREF(names);
    return dict;
}

bool dict_check(PyObject* object)
{
    return object != nullptr && PyDict_Check(object);
}

bool dict_set(PyObject* dict, PyObject* key, PyObject* value)
{
    if (PyDict_SetItem(dict, key, value) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool dict_setstring(PyObject* dict, const char* key, PyObject* value)
{
    if (PyDict_SetItemString(dict, key, value) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

bool dict_removestring(PyObject* dict, const char* key)
{
    if (PyDict_DelItemString(dict, key) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

PyObject* dict_getstring(PyObject* dict, const char* key)
{
    PyObject* value = PyDict_GetItemString(dict, key);
    if (value == nullptr)
    {
        PyErr_Clear();
    }
    return value;
}

bool dict_contains(PyObject* dict, const char* key)
{
    return dict_getstring(dict, key) != nullptr;
}

bool dict_next(PyObject* dict, size_t* pos, PyObject** key, PyObject** value)
{
    Py_ssize_t position = static_cast<Py_ssize_t>(*pos);
    const bool more = PyDict_Next(dict, &position, key, value) != 0;
    *pos = static_cast<size_t>(position);
    return more;
}

PyObject* dict_items(PyObject* dict)
{
    return PyDict_Items(dict);
}

// Tuples.

PyObject* tuple_new(size_t size)
{
    return PyTuple_New(static_cast<Py_ssize_t>(size));
}

bool tuple_check(PyObject* object)
{
    return object != nullptr && PyTuple_Check(object);
}

size_t tuple_size(PyObject* tuple)
{
    return static_cast<size_t>(PyTuple_Size(tuple));
}

PyObject* tuple_getitem(PyObject* tuple, size_t index)
{
    return PyTuple_GetItem(tuple, static_cast<Py_ssize_t>(index));
}

bool tuple_setitem(PyObject* tuple, size_t index, PyObject* item)
{
    if (PyTuple_SetItem(tuple, static_cast<Py_ssize_t>(index), item) != 0)
    {
        check_error();
        return false;
    }
    return true;
}

PyObject* build_value_va(const char* format, va_list values)
{
    return Py_VaBuildValue(format, values);
}

PyObject* build_value(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    PyObject* result = Py_VaBuildValue(format, values);
    va_end(values);
    return result;
}

// Byte strings.

bool string_check(PyObject* object)
{
    return object != nullptr && PyBytes_Check(object);
}

size_t string_size(PyObject* object)
{
    return static_cast<size_t>(PyBytes_Size(object));
}

const char* string_to_char(PyObject* object)
{
    return PyBytes_AsString(object);
}

const char* string_to_char_and_size(PyObject* object, size_t& size)
{
    char* text = nullptr;
    Py_ssize_t length = 0;
    if (PyBytes_AsStringAndSize(object, &text, &length) != 0)
    {
        size = 0;
        return nullptr;
    }
    size = static_cast<size_t>(length);
    return text;
}

PyObject* string_from_char(const char* text)
{
    return PyBytes_FromString(text);
}

PyObject* string_from_char_size(const char* text, size_t size)
{
    return PyBytes_FromStringAndSize(text, static_cast<Py_ssize_t>(size));
}

// Unicode strings.

bool unicode_check(PyObject* object)
{
    return object != nullptr && PyUnicode_CheckExact(object);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const wchar_t* unicode_to_wchar_and_size(PyObject* object, size_t& size)
{
    // The interpreter keeps the wide form inside the object, so it lives as long as the object.
    Py_ssize_t length = 0;
    const wchar_t* text = PyUnicode_AsUnicodeAndSize(object, &length);
    size = text != nullptr ? static_cast<size_t>(length) : 0;
    return text;
}
#pragma GCC diagnostic pop

const wchar_t* unicode_to_wchar(PyObject* object)
{
    size_t size = 0;
    return unicode_to_wchar_and_size(object, size);
}

PyObject* unicode_from_wchar(const wchar_t* text)
{
    return PyUnicode_FromWideChar(text, -1);
}

PyObject* unicode_from_wchar_size(const wchar_t* text, size_t size)
{
    return PyUnicode_FromWideChar(text, static_cast<Py_ssize_t>(size));
}

const char* unicode_to_utf8(PyObject* object)
{
    return PyUnicode_AsUTF8(object);
}

const char* unicode_to_utf8_and_size(PyObject* object, size_t& size)
{
    Py_ssize_t length = 0;
    const char* text = PyUnicode_AsUTF8AndSize(object, &length);
    size = text != nullptr ? static_cast<size_t>(length) : 0;
    return text;
}

PyObject* unicode_to_utf8_string(PyObject* object)
{
    return PyUnicode_AsUTF8String(object);
}

PyObject* unicode_from_utf8(const char* text)
{
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "replace");
}

PyObject* unicode_from_utf8_size(const char* text, size_t size)
{
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), "replace");
}

// Errors.

void check_error()
{
    if (PyErr_Occurred() != nullptr)
    {
        PyErr_PrintEx(0);
    }
}

void error_message(const char* format, ...)
{
    check_error();
    char message[1024];
    va_list values;
    va_start(values, format);
    vformatInto_(message, sizeof(message), format, values);
    va_end(values);
    PyErr_SetString(PyExc_RuntimeError, message);
}

void error_traceback(const char* format, ...)
{
    check_error();
    char message[1024];
    va_list values;
    va_start(values, format);
    vformatInto_(message, sizeof(message), format, values);
    va_end(values);

    PyFrameObject* frame = PyEval_GetFrame();
    if (frame == nullptr)
    {
        return;
    }
    PyCodeObject* code = PyFrame_GetCode(frame);
    const char* file = code != nullptr ? PyUnicode_AsUTF8(code->co_filename) : nullptr;
    if (file == nullptr)
    {
        PyErr_Clear();
        file = "";
    }
    char decorated[1024];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
    // A decorated text longer than the buffer is cut.
    std::snprintf(decorated, sizeof(decorated), "%s[%d]: %s", file, PyFrame_GetLineNumber(frame), message);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    Py_XDECREF(code);
    PyErr_SetString(PyExc_RuntimeError, decorated);
}

void error_cpp_exception()
{
    check_error();
    raiseCurrentException_();
    check_error();
}

void error_raise_cpp_exception()
{
    check_error();
    raiseCurrentException_();
    detail::print_error_keep();
}

void error_invalid_extract(PyObject* object, uint32_t class_id)
{
    check_error();
    const char* typeName = "";
    try
    {
        typeName = get_class_type_name(class_id);
    }
    catch (const Sapline_exception&)
    {
    }
    const char* repr = object_repr(object);
    if (repr != nullptr)
    {
        error_message("invalid extract %s from %.256s", typeName, repr);
    }
    else
    {
        error_message("invalid extract %s from unknown object type %s", typeName, Py_TYPE(object)->tp_name);
    }
}

void error_format(PyObject* exception_type, const char* format, ...)
{
    if (Py_DevelopmentModeFlag != 1)
    {
        // The exception carries None in place of its message.
        PyObject* exception = PyObject_CallOneArg(exception_type, Py_None);
        if (exception != nullptr)
        {
            PyErr_SetObject(exception_type, exception);
            Py_DECREF(exception);
        }
        return;
    }
    va_list values;
    va_start(values, format);
    PyObject* message = PyUnicode_FromFormatV(format, values);
    va_end(values);
    if (message == nullptr)
    {
        return;
    }
    PyErr_SetObject(exception_type, message);
    Py_DECREF(message);
}

void throw_exception()
{
    throw Sapline_exception();
}

// Opaque pointers.

namespace
{
struct pointer_object
{
    PyObject ob_base;
    void* pointer;
};

PyTypeObject* s_pointerType = nullptr;

void pointer_dealloc(PyObject* self)
{
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot s_pointerSlots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&pointer_dealloc)},
                                {Py_tp_doc, const_cast<char*>("Embedding pointer cpp")},
                                {0, nullptr}};

PyType_Spec s_pointerSpec = {"Sapline_pointer_type", sizeof(pointer_object), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, s_pointerSlots};
} // namespace

namespace detail
{
bool initialize_pointer_type()
{
    s_pointerType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&s_pointerSpec));
    if (s_pointerType == nullptr)
    {
        PyErr_Clear();
        std::printf("invalid embedding class '%s' \n", s_pointerSpec.name);
        return false;
    }
    return true;
}

void finalize_pointer_type()
{
    Py_CLEAR(s_pointerType);
}
} // namespace detail

bool void_ptr_check(PyObject* object)
{
    return object != nullptr && s_pointerType != nullptr && Py_IS_TYPE(object, s_pointerType);
}

PyObject* void_ptr_new(void* pointer)
{
    if (s_pointerType == nullptr)
    {
        return nullptr;
    }
    auto* object = PyObject_New(pointer_object, s_pointerType);
    if (object == nullptr)
    {
        return nullptr;
    }
    object->pointer = pointer;
    return reinterpret_cast<PyObject*>(object);
}

void* void_ptr_get(PyObject* object)
{
    return void_ptr_check(object) ? reinterpret_cast<pointer_object*>(object)->pointer : nullptr;
}
} // namespace Sapline
