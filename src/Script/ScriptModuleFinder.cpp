/*
 * Finds compiled modules in the file groups and runs them, for both the older
 * find_module/load_module protocol and the newer find_spec/exec_module one. Either find goes
 * through findModuleDesc_ and search_, which record the group and path of the file in the sorted
 * m_modules. The matching load looks that record up by name, reads and checks the code through
 * loadCode_ and unmarshal_code_, fills the module's attributes and runs the code. A load therefore
 * needs an earlier successful find of the same name, otherwise it raises ImportError. The path
 * strings and the two static buffers are scratch space that the next search or load overwrites.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/ScriptModuleFinder.h"

#include "Kernel/Files/ArchiveServiceInterface.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Script/Sapline/Sapline.h"

#include <algorithm>
#include <cstring>

namespace Ostrel
{
namespace
{
// Shared by every load in the process and reused from one load to the next (main thread only).
std::vector<unsigned char> s_compressed;
std::vector<unsigned char> s_uncompressed;

// Builds the value byte by byte, so the result does not depend on the byte order of the machine:
// 10 02 00 00 (hex) gives 0x10 + 0x200 = 528. The widening to 32 bits comes before the shift, so
// the top byte cannot run into a sign bit.
uint32_t readLittle32_(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

bool readExact_(const InputStreamInterfacePtr& stream, void* buffer, size_t count)
{
    return stream->read(buffer, count) == count;
}

// A dotted module name: non-empty segments without folder separators or zero bytes, so that the file
// path made from it stays inside the search path.
bool isModuleName_(const const_string& name)
{
    const char* text = name.c_str();
    const size_t size = name.size();
    if (size == 0)
    {
        return false;
    }
    // True at the start and after a dot. "a.b" passes; ".a" and "a..b" fail at a dot that follows
    // no character, and "a." fails at the final return.
    bool segmentEmpty = true;
    for (size_t index = 0; index != size; ++index)
    {
        const char c = text[index];
        if (c == '/' || c == '\\' || c == '\0')
        {
            return false;
        }
        if (c == '.')
        {
            if (segmentEmpty)
            {
                return false;
            }
            segmentEmpty = true;
        }
        else
        {
            segmentEmpty = false;
        }
    }
    return !segmentEmpty;
}

// A new reference, or null with an error pending when the text is not valid UTF-8.
PyObject* newText_(const const_string& text)
{
    return PyUnicode_FromStringAndSize(text.c_str(), static_cast<Py_ssize_t>(text.size()));
}
} // namespace

ScriptModuleFinder::ScriptModuleFinder(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}

ScriptModuleFinder::~ScriptModuleFinder()
{
    // When the interpreter has already ended, the path lists are forgotten instead of released,
    // since their memory went with it.
    const bool running = Py_IsInitialized() != 0;
    for (ModuleDesc& desc : m_modules)
    {
        if (running)
        {
            Py_CLEAR(desc.packagePath);
        }
        desc.packagePath = nullptr;
    }
    m_modules.clear();
    m_paths.clear();
    setEmbed(nullptr);
}

void ScriptModuleFinder::setEmbed(PyObject* embed)
{
    // The new reference is taken before the old one is dropped, so setting the same object again
    // cannot free it. In that case the object is not emptied either, as it is still in use.
    PyObject* old = m_embed;
    m_embed = embed;
    if (embed != nullptr)
    {
        Py_INCREF(embed);
    }
    if (old == nullptr || !Py_IsInitialized())
    {
        return;
    }
    if (old != embed)
    {
        // A script that kept the old object gets "unbind object" errors instead of a freed finder.
        try
        {
            Sapline::unwrap(old);
        }
        catch (const Sapline::Sapline_exception&)
        {
            Sapline::check_error();
        }
    }
    Py_DECREF(old);
}

void ScriptModuleFinder::addModulePath(const const_string& group, const TVectorConstString& paths)
{
    // Search order is the order of the calls, then the order within paths; the first hit wins.
    m_paths.push_back(PathDesc{group, paths});
}

// The pointer answered is good until the next insertion into m_modules, which may move the
// records.
ScriptModuleFinder::ModuleDesc* ScriptModuleFinder::findModule_(const const_string& name)
{
    auto it =
        std::lower_bound(m_modules.begin(), m_modules.end(), name,
                         [](const ModuleDesc& desc, const const_string& key) { return desc.name < key; });
    if (it == m_modules.end() || name < it->name)
    {
        return nullptr;
    }
    return &*it;
}

ScriptModuleFinder::ModuleDesc* ScriptModuleFinder::search_(const const_string& name,
                                                            const std::string& modulePath)
{
    FileServiceInterface* fileService = getService<FileServiceInterface>(m_serviceProvider);
    if (fileService == nullptr)
    {
        return nullptr;
    }
    FileGroupInterface* group = nullptr;
    bool found = false;
    for (const PathDesc& entry : m_paths)
    {
        for (const const_string& path : entry.paths)
        {
            // A search path "scripts" and a modulePath "a/b.pyz" give "scripts/a/b.pyz".
            m_fullPath.assign(path.c_str(), path.size());
            m_fullPath += '/';
            m_fullPath += modulePath;
            const_string fullPath =
                Helper::stringizeStringSize(m_serviceProvider, m_fullPath.data(), m_fullPath.size());
            if (fileService->existFile(entry.group, fullPath, &group))
            {
                found = true;
                break;
            }
        }
        if (found)
        {
            break;
        }
    }
    if (!found || group == nullptr)
    {
        return nullptr;
    }
    // The group must be able to make a stream for the file; the probe is released at once.
    if (!group->createInputFile())
    {
        return nullptr;
    }
    auto it =
        std::lower_bound(m_modules.begin(), m_modules.end(), name,
                         [](const ModuleDesc& desc, const const_string& key) { return desc.name < key; });
    if (it != m_modules.end() && !(name < it->name))
    {
        // The first find keeps its group and path.
        return &*it;
    }
    ModuleDesc desc;
    desc.name = name;
    desc.group = group;
    // Both loops stopped at the hit, so m_fullPath still holds the path of the file found.
    desc.path = Helper::stringizeStringSize(m_serviceProvider, m_fullPath.data(), m_fullPath.size());
    // Inserting at the lower bound keeps the order that the binary searches rely on.
    it = m_modules.insert(it, std::move(desc));
    return &*it;
}

bool ScriptModuleFinder::findModuleDesc_(const const_string& name, ModuleDesc*& desc)
{
    desc = nullptr;
    if (!isModuleName_(name))
    {
        return false;
    }
    // For "a.b" the file "a/b.pyz" is tried first and "a/b/__init__.pyz" second, so a plain module
    // hides a package of the same name.
    std::string relative(name.c_str(), name.size());
    std::replace(relative.begin(), relative.end(), '.', '/');

    m_modulePath = relative + ".pyz";
    desc = search_(name, m_modulePath);
    if (desc != nullptr)
    {
        Py_CLEAR(desc->packagePath);
        return true;
    }

    m_modulePath = relative + "/__init__.pyz";
    desc = search_(name, m_modulePath);
    if (desc != nullptr)
    {
        // A one-item list marks the module as a package for the interpreter. The item is the path
        // without its search path, which is enough because submodules are looked up by full dotted
        // name.
        PyObject* list = PyList_New(1);
        PyObject* item = list != nullptr
                             ? PyUnicode_FromStringAndSize(m_modulePath.data(),
                                                           static_cast<Py_ssize_t>(m_modulePath.size()))
                             : nullptr;
        // If the list could not be made, the item is null as well, so one test covers both
        // failures. The name then counts as not found.
        if (item == nullptr)
        {
            Py_XDECREF(list);
            Sapline::check_error();
            desc = nullptr;
            return false;
        }
        // The list takes over the reference to the item, so from here on releasing the list
        // releases both.
        PyList_SET_ITEM(list, 0, item);
        Py_XDECREF(desc->packagePath);
        desc->packagePath = list;
        return true;
    }
    return false;
}

PyObject* ScriptModuleFinder::find_module(const const_string& name, PyObject*)
{
    ModuleDesc* desc = nullptr;
    // Without a script object there is no loader to hand out, so the answer is None as for an
    // unknown name.
    if (m_embed == nullptr || !findModuleDesc_(name, desc))
    {
        return Sapline::ret_none();
    }
    Py_INCREF(m_embed);
    return m_embed;
}

void ScriptModuleFinder::raiseLoadError_(const const_string& name)
{
    // An error already pending, such as one from unmarshalling, says more about the cause and is
    // kept. The name is cut at 256 bytes.
    if (PyErr_Occurred() == nullptr)
    {
        PyErr_Format(PyExc_ImportError, "ScriptModuleFinder can't load module '%.256s'", name.c_str());
    }
}

// A null result may come without a script error pending, so both callers pass it through
// raiseLoadError_.
PyObject* ScriptModuleFinder::loadCode_(const ModuleDesc& desc)
{
    InputStreamInterfacePtr stream = desc.group->createInputFile();
    if (!stream || !desc.group->openInputFile(desc.path, stream))
    {
        return nullptr;
    }
    return unmarshal_code_(desc.name, stream);
}

void ScriptModuleFinder::prepareModule_(PyObject* module, ModuleDesc& desc)
{
    PyObject* dict = Sapline::module_dict(module);
    if (dict == nullptr)
    {
        Sapline::check_error();
        return;
    }
    if (m_embed != nullptr)
    {
        Sapline::dict_setstring(dict, "__loader__", m_embed);
    }
    if (desc.packagePath != nullptr)
    {
        Sapline::dict_setstring(dict, "__path__", desc.packagePath);
        // The record gives its list away once; the next find of the package makes a new one.
        Py_CLEAR(desc.packagePath);
    }
}

PyObject* ScriptModuleFinder::load_module(const const_string& name)
{
    ModuleDesc* desc = findModule_(name);
    if (desc == nullptr)
    {
        raiseLoadError_(name);
        return nullptr;
    }
    // The code is read before the module is made, so a file that cannot be loaded stops here.
    PyObject* code = loadCode_(*desc);
    if (code == nullptr)
    {
        raiseLoadError_(name);
        return nullptr;
    }
    PyObject* module = Sapline::module_init(name.c_str());
    if (module == nullptr)
    {
        Py_DECREF(code);
        raiseLoadError_(name);
        return nullptr;
    }
    // This must come before the code runs: a package that imports its own submodules needs
    // "__path__" by then. Those imports may also insert into m_modules and move the records, so
    // desc is not used after this call.
    prepareModule_(module, *desc);
    // The module's own errors stay pending for the importer.
    PyObject* result = Sapline::module_execcode(name.c_str(), code);
    Py_DECREF(code);
    return result;
}

PyObject* ScriptModuleFinder::find_spec(const const_string& name, PyObject*, PyObject*)
{
    ModuleDesc* desc = nullptr;
    if (m_embed == nullptr || !findModuleDesc_(name, desc))
    {
        return Sapline::ret_none();
    }
    // Each step below runs only if the one before it gave an object. After a failure the rest is
    // skipped, the releases accept null, and null is returned with the first error pending.
    PyObject* bootstrap = PyImport_ImportModule("_frozen_importlib");
    PyObject* specType = bootstrap != nullptr ? PyObject_GetAttrString(bootstrap, "ModuleSpec") : nullptr;
    Py_XDECREF(bootstrap);
    // "N" hands the new text over to the tuple, while "O" adds a reference to m_embed, which the
    // finder keeps. A null from newText_ makes the whole call fail.
    PyObject* args = specType != nullptr ? Py_BuildValue("(NO)", newText_(name), m_embed) : nullptr;
    PyObject* kwds = args != nullptr
                         ? Py_BuildValue("{s:N,s:O}", "origin", newText_(desc->path), "is_package",
                                         desc->packagePath != nullptr ? Py_True : Py_False)
                         : nullptr;
    PyObject* spec = kwds != nullptr ? PyObject_Call(specType, args, kwds) : nullptr;
    Py_XDECREF(kwds);
    Py_XDECREF(args);
    Py_XDECREF(specType);
    // With is_package true the spec starts with an empty list of locations, which is replaced here
    // by the package's own.
    if (spec != nullptr && desc->packagePath != nullptr &&
        PyObject_SetAttrString(spec, "submodule_search_locations", desc->packagePath) != 0)
    {
        Py_CLEAR(spec);
    }
    return spec;
}

PyObject* ScriptModuleFinder::create_module(PyObject*)
{
    return Sapline::ret_none();
}

PyObject* ScriptModuleFinder::exec_module(PyObject* module)
{
    // An object that is not a module gives null without raising anything, hence the check for a
    // pending error below.
    PyObject* nameObject = PyModule_Check(module) ? PyModule_GetNameObject(module) : nullptr;
    if (nameObject == nullptr)
    {
        if (PyErr_Occurred() == nullptr)
        {
            PyErr_SetString(PyExc_ImportError, "ScriptModuleFinder can't exec a module without a name");
        }
        return nullptr;
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(nameObject, &size);
    if (text == nullptr)
    {
        Py_DECREF(nameObject);
        return nullptr;
    }
    // The text belongs to nameObject, so the name is copied out before that object is released.
    const_string name = Helper::stringizeStringSize(m_serviceProvider, text, static_cast<size_t>(size));
    Py_DECREF(nameObject);

    ModuleDesc* desc = findModule_(name);
    PyObject* code = desc != nullptr ? loadCode_(*desc) : nullptr;
    if (code == nullptr)
    {
        raiseLoadError_(name);
        return nullptr;
    }
    prepareModule_(module, *desc);
    // The code runs in the module it is given, with the file name the code was compiled with, as a
    // compiled module of the interpreter's own runs.
    PyObject* dict = PyModule_GetDict(module);
    PyObject* fileName = PyObject_GetAttrString(code, "co_filename");
    if (fileName == nullptr || PyDict_SetItemString(dict, "__file__", fileName) != 0)
    {
        Py_XDECREF(fileName);
        Py_DECREF(code);
        return nullptr;
    }
    Py_DECREF(fileName);
    // The code finds built-in names through its globals; an entry already present is left alone.
    if (PyDict_GetItemString(dict, "__builtins__") == nullptr &&
        PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins()) != 0)
    {
        Py_DECREF(code);
        return nullptr;
    }
    // The same dictionary serves as globals and locals, so names defined at the top level become
    // attributes of the module.
    PyObject* result = PyEval_EvalCode(code, dict, dict);
    Py_DECREF(code);
    if (result == nullptr)
    {
        return nullptr;
    }
    Py_DECREF(result);
    return Sapline::ret_none();
}

PyObject* ScriptModuleFinder::unmarshal_code_(const const_string& name, const InputStreamInterfacePtr& stream)
{
    const size_t fileSize = stream->size();
    if (fileSize == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("ScriptModuleFinder::unmarshal_code_ %s zero size", name.c_str());
        return nullptr;
    }
    unsigned char header[8];
    if (fileSize < sizeof(header) || !readExact_(stream, header, sizeof(header)))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptModuleFinder::unmarshal_code_ %s short read of the header (file size %zu)", name.c_str(),
         fileSize);
        return nullptr;
    }
    const uint32_t uncompressedSize = readLittle32_(header);
    const uint32_t compressedSize = readLittle32_(header + 4);
    // The file has at least 8 bytes here, so the subtraction cannot wrap: a file of 528 bytes
    // allows a compressed size of up to 520. The check also keeps the buffer below from growing
    // past the file size.
    if (compressedSize > fileSize - sizeof(header))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptModuleFinder::unmarshal_code_ %s compressed size %u does not fit the file size %zu",
         name.c_str(), compressedSize, fileSize);
        return nullptr;
    }
    // The first 8 bytes are the magic number and the word after it, so anything shorter holds no
    // code.
    if (uncompressedSize < 8 || uncompressedSize > MaxUncompressedSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptModuleFinder::unmarshal_code_ %s invalid uncompressed size %u", name.c_str(),
         uncompressedSize);
        return nullptr;
    }

    s_compressed.resize(compressedSize);
    if (!readExact_(stream, s_compressed.data(), compressedSize))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptModuleFinder::unmarshal_code_ %s short read of %u bytes", name.c_str(), compressedSize);
        return nullptr;
    }
    s_uncompressed.resize(uncompressedSize);

    ArchiveServiceInterface* archive = getService<ArchiveServiceInterface>(m_serviceProvider);
    size_t produced = 0;
    if (archive == nullptr || !archive->uncompress(s_uncompressed.data(), uncompressedSize, &produced,
                                                   s_compressed.data(), compressedSize))
    {
        LOGGER_ERROR(m_serviceProvider)("ScriptModuleFinder::unmarshal_code_ uncompress failed");
        return nullptr;
    }
    // From here the count the archive reports is used, not the size in the header. Bytes beyond it
    // may be left from an earlier load and must not be parsed.
    if (produced < 8 || produced > uncompressedSize)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptModuleFinder::unmarshal_code_ %s invalid uncompressed size %zu", name.c_str(), produced);
        return nullptr;
    }
    const uint32_t magic = readLittle32_(s_uncompressed.data());
    // Marshalled code is tied to the interpreter that wrote it, so a different number ends the
    // load. Nothing is logged here; the caller raises the ImportError.
    if (magic != static_cast<uint32_t>(Sapline::marshal_magic_number()))
    {
        return nullptr;
    }
    // Parsing starts after the 8 leading bytes: 500 bytes produced leave 492 for the code object.
    PyObject* code =
        Sapline::marshal_get_object(reinterpret_cast<const char*>(s_uncompressed.data()) + 8, produced - 8);
    if (code == nullptr)
    {
        return nullptr;
    }
    // Marshalled data can hold other kinds of object, such as a tuple, and those cannot be run as
    // a module.
    if (!Sapline::code_check(code))
    {
        Py_DECREF(code);
        return nullptr;
    }
    return code;
}
} // namespace Ostrel
