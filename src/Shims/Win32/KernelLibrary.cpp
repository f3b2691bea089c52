// Dynamic libraries of the kernel half: built-in system libraries and shared objects through dlopen.

#include "Shims/Win32/KernelInternal.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Win32Detail;

namespace
{
// A system library that lives inside the layer: a table of entry points by name.
struct BuiltinLibrary
{
    std::wstring name; // as first registered
    // Holds no null pointers: registering a null function erases the name instead.
    std::map<std::string, FARPROC> symbols;
};

// Folds ASCII letters only, independent of the locale; other characters stay as they are. The text
// must not be null.
std::wstring lowered(LPCWSTR text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
    {
        if (c >= L'A' && c <= L'Z')
        {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return out;
}

// Keeps the built-in libraries under their lowered names. The address of each BuiltinLibrary
// doubles as its HMODULE, and since no entry is ever removed, a handle once given out stays valid.
// The methods do not lock; callers hold the mutex around them.
class LibraryTable
{
public:
    LibraryTable()
    {
        // These names load successfully even before a symbol is registered for them; until then
        // GetProcAddress answers ERROR_PROC_NOT_FOUND.
        for (LPCWSTR name : {L"d3d9.dll", L"user32.dll", L"Kernel32.dll", L"dbghelp.dll"})
        {
            findOrAdd_(name);
        }
    }

    // Matches the whole name apart from case: "USER32.DLL" is found, but "user32" or a name with a
    // folder in front is not.
    BuiltinLibrary* find(LPCWSTR name)
    {
        auto found = m_libraries.find(lowered(name));
        return found == m_libraries.end() ? nullptr : found->second.get();
    }

    // Compares addresses without following the pointer, so it accepts a dlopen handle as well.
    // This must be settled before a module is cast to BuiltinLibrary.
    bool isBuiltin(HMODULE module) const
    {
        for (const auto& entry : m_libraries)
        {
            if (reinterpret_cast<HMODULE>(entry.second.get()) == module)
            {
                return true;
            }
        }
        return false;
    }

    void registerSymbol(LPCWSTR library, LPCSTR name, FARPROC function)
    {
        // An unknown library is created here, even when the call only removes a symbol.
        BuiltinLibrary* builtin = findOrAdd_(library);
        if (function == nullptr)
        {
            builtin->symbols.erase(name);
        }
        else
        {
            builtin->symbols[name] = function;
        }
    }

    // Guards the map and every symbol table in it. It is public because GetProcAddress must hold
    // it across both isBuiltin and the symbol lookup. It is not recursive, so a method that locked
    // it again would hang.
    std::mutex mutex;

private:
    BuiltinLibrary* findOrAdd_(LPCWSTR name)
    {
        // operator[] inserts an empty pointer for a new name, and the reference lets it be filled
        // in place.
        std::unique_ptr<BuiltinLibrary>& slot = m_libraries[lowered(name)];
        if (slot == nullptr)
        {
            slot = std::make_unique<BuiltinLibrary>();
            slot->name = name;
        }
        return slot.get();
    }

    std::map<std::wstring, std::unique_ptr<BuiltinLibrary>> m_libraries;
};

LibraryTable& libraries()
{
    // Built on first use, so symbols can be registered during static initialisation of other
    // sources.
    static LibraryTable table;
    return table;
}

void* executableHandle()
{
    // A null name gives the handle of the main program. It is opened once and kept, so other
    // functions can recognise it by comparison.
    static void* handle = ::dlopen(nullptr, RTLD_NOW);
    return handle;
}

HMODULE openShared(const std::string& path)
{
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the library's symbols from resolving those of libraries loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        // A file that is there but that the loader refuses (a missing dependency, an undefined symbol) is
        // worth telling; a missing file is just ERROR_MOD_NOT_FOUND.
        struct stat info;
        // A name without a slash is looked up along the loader's search path, so a stat relative
        // to the current folder would prove nothing about it.
        if (path.find('/') != std::string::npos && ::stat(path.c_str(), &info) == 0)
        {
            const char* reason = ::dlerror();
            fprintf(stderr, "Win32 layer: LoadLibrary %s refused: %s\n", path.c_str(),
                    reason != nullptr ? reason : "unknown reason");
        }
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(handle);
}

std::string& executablePathOverride()
{
    // Empty means no override, and executablePath then asks the system.
    static std::string path;
    return path;
}

bool executablePath(std::string& out)
{
    if (!executablePathOverride().empty())
    {
        out = executablePathOverride();
        return true;
    }
    std::vector<char> buffer(4096);
    for (;;)
    {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
        {
            setLastErrorFromErrno(errno);
            return false;
        }
        // readlink adds no zero and cuts a long path silently. A result that fills the buffer may
        // therefore be cut: 4096 of 4096 bytes leads to another try with 8192.
        if (static_cast<size_t>(length) < buffer.size())
        {
            out.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}
} // namespace

HMODULE LoadLibraryW(LPCWSTR path)
{
    if (path == nullptr || path[0] == L'\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        // The lock ends with this block, before dlopen runs. A library's initialisers may call
        // back into this layer, and would deadlock if the mutex were still held.
        LibraryTable& table = libraries();
        std::lock_guard<std::mutex> lock(table.mutex);
        if (BuiltinLibrary* builtin = table.find(path))
        {
            return reinterpret_cast<HMODULE>(builtin);
        }
    }
    std::string native;
    if (!nativePath(path, native))
    {
        // Replaces the path error that nativePath left, so a name that cannot be converted reads
        // as a module not found.
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return openShared(native);
}

HMODULE LoadLibraryA(LPCSTR path)
{
    std::wstring wide;
    if (path == nullptr || path[0] == '\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The narrow text is taken as UTF-8, not as a Windows code page.
    if (!utf8ToWide(path, strlen(path), wide))
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return LoadLibraryW(wide.c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    if (module == nullptr || name == nullptr)
    {
        SetLastError(module == nullptr ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    {
        LibraryTable& table = libraries();
        std::lock_guard<std::mutex> lock(table.mutex);
        if (table.isBuiltin(module))
        {
            // This cast is valid only because isBuiltin has just matched the address; any other
            // module belongs to dlsym.
            const BuiltinLibrary* builtin = reinterpret_cast<const BuiltinLibrary*>(module);
            auto found = builtin->symbols.find(name);
            if (found == builtin->symbols.end())
            {
                SetLastError(ERROR_PROC_NOT_FOUND);
                return nullptr;
            }
            return found->second;
        }
    }
    void* symbol = ::dlsym(reinterpret_cast<void*>(module), name);
    if (symbol == nullptr)
    {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module)
{
    if (module == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        LibraryTable& table = libraries();
        std::lock_guard<std::mutex> lock(table.mutex);
        // Built-in libraries are not counted or unloaded, so the handle keeps working after this
        // call.
        if (table.isBuiltin(module))
        {
            return TRUE;
        }
    }
    // GetModuleHandleW hands out this shared handle without taking a reference, so closing it
    // would give up the one executableHandle keeps.
    if (reinterpret_cast<void*>(module) == executableHandle())
    {
        return TRUE;
    }
    if (::dlclose(reinterpret_cast<void*>(module)) != 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void Win32RegisterSystemSymbol(LPCWSTR library, LPCSTR name, FARPROC function)
{
    // A null library or name is ignored without an error; a null function is allowed and removes
    // the symbol.
    if (library == nullptr || name == nullptr)
    {
        return;
    }
    LibraryTable& table = libraries();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.registerSymbol(library, name, function);
}

HMODULE GetModuleHandleW(LPCWSTR name)
{
    // Only the null name, meaning the executable, is answered. Every other name fails, including
    // that of a built-in or already loaded library.
    if (name != nullptr)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(executableHandle());
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    std::string path;
    bool builtin = false;
    if (module != nullptr)
    {
        LibraryTable& table = libraries();
        std::lock_guard<std::mutex> lock(table.mutex);
        builtin = table.isBuiltin(module);
        if (builtin)
        {
            // A built-in library answers the executable that contains it.
            module = nullptr;
        }
    }
    // A null module, a built-in library and the executable's own handle all lead to the
    // executable's path.
    if (module == nullptr || reinterpret_cast<void*>(module) == executableHandle())
    {
        if (!executablePath(path))
        {
            return 0;
        }
    }
    else
    {
        struct link_map* map = nullptr;
        if (::dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // The loader leaves the main program's name empty in its link map, so that case goes to
        // executablePath too.
        if (map->l_name == nullptr || map->l_name[0] == '\0')
        {
            if (!executablePath(path))
            {
                return 0;
            }
        }
        else
        {
            path = map->l_name;
        }
    }
    std::wstring wide;
    if (!utf8ToWide(path.data(), path.size(), wide))
    {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    if (buffer == nullptr || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Unlike copyOut, a short buffer gets a cut text and the answer is size itself: with size 5,
    // "abcdefg" yields "abcd" plus the zero, and 5 is returned with ERROR_INSUFFICIENT_BUFFER.
    if (wide.size() + 1 > size)
    {
        wmemcpy(buffer, wide.c_str(), size - 1);
        buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return static_cast<DWORD>(wide.size());
}

namespace Win32KernelHooks
{
void setExecutablePath(const std::string& path)
{
    // From here on GetModuleFileNameW reports this path for the executable; an empty path restores
    // the lookup through /proc/self/exe.
    executablePathOverride() = path;
}
} // namespace Win32KernelHooks

