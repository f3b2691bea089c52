#pragma once

#include "Kernel/Core/ConstString.h"
#include "Script/ScriptServiceInterface.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Files/StreamInterface.h"

#include <string>
#include <utility>
#include <vector>

struct _object;
using PyObject = _object;

namespace Ostrel
{
class FileGroupInterface;

// The import hook of the packs: finds a module or package by its dotted name in the script paths of the
// file groups added with addModulePath, reads its compiled code (".pyz") and runs it as the module. The
// script service binds it as the script class "ScriptModuleFinder" and puts its script object first on
// the interpreter's meta-path.
//
// A ".pyz" is, little-endian: u32 uncompressed size U, u32 compressed size C, then C bytes of a zlib
// stream whose U bytes are the interpreter's compiled-code magic number, a 4-byte word that is not read,
// and the marshalled code object.
class ScriptModuleFinder
{
public:
    // Largest uncompressed size accepted for one module.
    static constexpr uint32_t MaxUncompressedSize = 64u * 1024u * 1024u;

    explicit ScriptModuleFinder(ServiceProviderInterface* provider);
    ScriptModuleFinder(const ScriptModuleFinder&) = delete;
    ScriptModuleFinder& operator=(const ScriptModuleFinder&) = delete;
    ~ScriptModuleFinder();

    // The finder's script object: the finder keeps a reference and empties it when it goes.
    void setEmbed(PyObject* embed);
    PyObject* getEmbed() const { return m_embed; }

    void addModulePath(const const_string& group, const TVectorConstString& paths);

    // The finder's script object when the module or package is in the search list, otherwise None (new
    // references). The path is not used: submodules are found by their full dotted name.
    PyObject* find_module(const const_string& name, PyObject* path);
    // The loaded module (new reference), or null with an error raised.
    PyObject* load_module(const const_string& name);

    // The interpreter's own protocol over the same search and load: a module spec with the finder as its
    // loader, or None; create_module leaves the module to the interpreter; exec_module runs the code in it.
    PyObject* find_spec(const const_string& name, PyObject* path, PyObject* target);
    PyObject* create_module(PyObject* spec);
    PyObject* exec_module(PyObject* module);

private:
    // The fuzz target of the ".pyz" reader.
    friend struct ScriptModuleFinderFuzz;

    struct ModuleDesc
    {
        const_string name;
        FileGroupInterface* group = nullptr;
        const_string path;
        // The package path list (owned), or null for a plain module.
        PyObject* packagePath = nullptr;
    };

    struct PathDesc
    {
        const_string group;
        TVectorConstString paths;
    };

    ModuleDesc* findModule_(const const_string& name);
    ModuleDesc* search_(const const_string& name, const std::string& modulePath);
    bool findModuleDesc_(const const_string& name, ModuleDesc*& desc);
    PyObject* loadCode_(const ModuleDesc& desc);
    PyObject* unmarshal_code_(const const_string& name, const InputStreamInterfacePtr& stream);
    void prepareModule_(PyObject* module, ModuleDesc& desc);
    void raiseLoadError_(const const_string& name);

    ServiceProviderInterface* m_serviceProvider;
    PyObject* m_embed = nullptr;
    std::vector<PathDesc> m_paths;
    std::string m_modulePath;
    std::string m_fullPath;
    // Sorted by name.
    std::vector<ModuleDesc> m_modules;
};
} // namespace Ostrel
