#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Files/StreamInterface.h"

#include <cstddef>

namespace Ostrel
{
using Tolvex::const_string;

// One file of a group written crash-safely. The new content goes to a temporary file beside the file;
// `commit` flushes it to the disk, closes it and moves it over the old file in one step, so that at every
// moment the file holds either its old or its new content in full. Until then, and whenever a step fails,
// the old file stays as it was; a temporary file that is not committed is removed.
//
// The temporary name is the path followed by "~:tmp". A ':' is in no name the engine makes or takes for a
// file of a group, so no file of a valid name is ever written over or removed as a temporary file.
class SafeOutputFile
{
public:
    explicit SafeOutputFile(ServiceProviderInterface* provider);
    // Abandons a file not committed.
    ~SafeOutputFile();
    SafeOutputFile(const SafeOutputFile&) = delete;
    SafeOutputFile& operator=(const SafeOutputFile&) = delete;

    // Opens the temporary file of the path, empty (a temporary file left by an earlier crash is reused).
    bool open(const const_string& group, const const_string& path);
    // Appends to the temporary file; false when not every byte was written.
    bool write(const void* data, size_t size);
    // Flushes, closes and moves the temporary file over the file. On failure the temporary file is
    // removed and the old file is untouched (a failed flush of the folder after the move leaves the new
    // content in place and answers false).
    bool commit();
    // Closes and removes the temporary file; the old file is untouched.
    void abort();

    const const_string& getTemporaryPath() const { return m_temporary; }

    // The temporary name of a path.
    static const_string temporaryPath(ServiceProviderInterface* provider, const const_string& path);

private:
    ServiceProviderInterface* m_serviceProvider;
    const_string m_group;
    const_string m_path;
    const_string m_temporary;
    OutputStreamInterfacePtr m_stream;
};

namespace Helper
{
// Writes size bytes as the file of the group through a SafeOutputFile; false when any step failed, with
// the old file as it was.
bool writeFileSafely(ServiceProviderInterface* provider, const const_string& group, const const_string& path,
                     const void* data, size_t size);
} // namespace Helper
} // namespace Ostrel
