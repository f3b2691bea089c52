/*
 * Carries out file and folder operations by joining the folder and path into wide text, then
 * calling Win32 directly or through the windows layer. A failed join is logged and ends the
 * operation with false before the disk is touched. Failures of the direct Win32 calls are logged
 * with an error code, while the layer's answers are returned as they are. Streams come from pools
 * and receive the service provider before they leave; their paths are not given here.
 */
#include "System/Win32FileSystem/Win32FileSystem.h"

#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/WindowsLayerInterface.h"
#include "System/Win32FileSystem/Win32FilePath.h"

namespace Ostrel
{
namespace
{
// The system's "the directory name is invalid": a folder operation on something that is not a folder.
constexpr DWORD ErrorNotAFolder = 267;
// What the system answers for a folder named where a file is expected.
constexpr DWORD ErrorNotAFile = ERROR_ACCESS_DENIED;

WindowsLayerInterface* windowsLayer(ServiceProviderInterface* provider)
{
    // Callers use the result without a null check because joinWin32FilePath has already returned
    // false when there is no layer.
    return getService<WindowsLayerInterface>(provider);
}
} // namespace

bool Win32FileSystem::existFile(const const_string& folder, const const_string& path)
{
    Win32FilePath filePath;
    if (!joinWin32FilePath(m_serviceProvider, folder, path, filePath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::existFile invlalid concatenate filePath '%s':'%s'", folder.c_str(), path.c_str());
        return false;
    }
    return windowsLayer(m_serviceProvider)->fileExists(filePath.text);
}

bool Win32FileSystem::deleteFile(const const_string& folder, const const_string& path)
{
    Win32FilePath filePath;
    if (!joinWin32FilePath(m_serviceProvider, folder, path, filePath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::deleteFile invlalid concatenate filePath '%s':'%s'", folder.c_str(), path.c_str());
        return false;
    }
    // One file, taken literally: a folder is refused and nothing is expanded.
    if (DeleteFileW(filePath.text) == FALSE)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::deleteFile %s error %d", path.c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

bool Win32FileSystem::moveFile(const const_string& folder, const const_string& oldPath,
                               const const_string& newPath)
{
    Win32FilePath from;
    Win32FilePath to;
    if (!joinWin32FilePath(m_serviceProvider, folder, oldPath, from) ||
        !joinWin32FilePath(m_serviceProvider, folder, newPath, to))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::moveFile invlalid concatenate filePath '%s':'%s' '%s'", folder.c_str(),
         oldPath.c_str(), newPath.c_str());
        return false;
    }
    // A folder is not a file: neither the one moved nor the one replaced.
    const DWORD attributes = GetFileAttributesW(from.text);
    // If the attributes cannot be read, the move is still tried and its own error is logged.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::moveFile %s error %d", oldPath.c_str(), static_cast<int>(ErrorNotAFile));
        return false;
    }
    // An existing target file is replaced, and the call returns after the move has reached the
    // disk. Without MOVEFILE_COPY_ALLOWED a move to another volume fails.
    if (MoveFileExW(from.text, to.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == FALSE)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::moveFile %s to %s error %d", oldPath.c_str(), newPath.c_str(),
         static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

FileInputStreamInterfacePtr Win32FileSystem::createInputFile()
{
    Win32InputStream* stream = static_cast<Win32InputStream*>(m_inputPool.createObject());
    // Set before the stream is handed out, since the pool's createObject is given no arguments to
    // pass on.
    stream->setServiceProvider(m_serviceProvider);
    return FileInputStreamInterfacePtr(stream);
}

FileOutputStreamInterfacePtr Win32FileSystem::createOutputFile()
{
    Win32OutputStream* stream = static_cast<Win32OutputStream*>(m_outputPool.createObject());
    stream->setServiceProvider(m_serviceProvider);
    return FileOutputStreamInterfacePtr(stream);
}

MappedFileInputStreamInterfacePtr Win32FileSystem::createMappedInputStream()
{
    Win32MappedInputStream* stream = static_cast<Win32MappedInputStream*>(m_mappedPool.createObject());
    stream->setServiceProvider(m_serviceProvider);
    return MappedFileInputStreamInterfacePtr(stream);
}

bool Win32FileSystem::existFolder(const const_string& folder, const const_string& path)
{
    Win32FilePath filePath;
    if (!joinWin32FilePath(m_serviceProvider, folder, path, filePath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::existFolder invlalid concatenate filePath '%s':'%s'", folder.c_str(),
         path.c_str());
        return false;
    }
    return windowsLayer(m_serviceProvider)->fileExists(filePath.text);
}

bool Win32FileSystem::createFolder(const const_string& folder, const const_string& path)
{
    Win32FilePath filePath;
    if (!joinWin32FilePath(m_serviceProvider, folder, path, filePath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::createFolder invlalid concatenate filePath '%s':'%s'", folder.c_str(),
         path.c_str());
        return false;
    }
    return windowsLayer(m_serviceProvider)->createDirectory(filePath.text);
}

// Deletes a folder with everything in it through the shell. The attribute check comes first
// because the shell's delete also accepts plain files and wildcard patterns: a file is refused
// with 267, and a pattern has no attributes to read.
bool Win32FileSystem::deleteFolder(const const_string& folder, const const_string& path)
{
    Win32FilePath filePath;
    if (!joinWin32FilePath(m_serviceProvider, folder, path, filePath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::deleteFolder invlalid concatenate filePath '%s':'%s'", folder.c_str(),
         path.c_str());
        return false;
    }

    // Cleared so that a code logged below cannot be left over from an earlier call.
    SetLastError(NO_ERROR);
    DWORD attributes = GetFileAttributesW(filePath.text);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    {
        // GetLastError has a meaning here when the attributes could not be read; for an existing
        // file nothing failed, so the code is supplied.
        DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ErrorNotAFolder;
        LOGGER_ERROR(m_serviceProvider)
        ("Win32FileSystem::deleteFolder %s error %d", path.c_str(), static_cast<int>(error));
        return false;
    }

    // The list of one path: the path, its terminating zero and a second zero.
    wchar_t list[MAX_PATH + 1];
    size_t length = 0;
    while (filePath.text[length] != L'\0')
    {
        list[length] = filePath.text[length];
        ++length;
    }
    list[length] = L'\0';
    // Without this second zero the shell would read on for another path. The longest text is 259
    // characters, so the zeros land at 259 and 260, the last element.
    list[length + 1] = L'\0';

    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = list;
    operation.pTo = nullptr;
    // No progress window, question or error box appears. FOF_ALLOWUNDO is absent, so the folder
    // does not go to the recycle bin.
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;

    int result = SHFileOperationW(&operation);
    // The shell returns its own code, so GetLastError is not asked.
    if (result != 0)
    {
        LOGGER_ERROR(m_serviceProvider)("Win32FileSystem::deleteFolder %s error %d", path.c_str(), result);
        return false;
    }
    return true;
}

bool createWin32FileSystem(FileSystemInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new Win32FileSystem();
    return true;
}

void destroyWin32FileSystem(FileSystemInterface* system)
{
    // The cast is unchecked: the pointer must come from createWin32FileSystem.
    delete static_cast<Win32FileSystem*>(system);
}
} // namespace Ostrel
