#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/Factorable.h"
#include "Kernel/Core/IntrusivePtr.h"

#include <cstddef>
#include <cstdint>

namespace Ostrel
{
using Tolvex::const_string;
using Tolvex::intrusive_ptr;

// Reference-counted, factory-made streams of the whole system.
class InputStreamInterface : public FactorablePtr
{
public:
    // Copies up to count bytes from the current position and advances; answers the bytes delivered.
    virtual size_t read(void* buffer, size_t count) = 0;
    // Moves to an absolute position from the first byte.
    virtual bool seek(size_t position) = 0;
    virtual size_t tell() const = 0;
    virtual size_t size() const = 0;
    // Last-write time of the underlying file; false when the stream has none.
    virtual bool time(uint64_t& out) const = 0;

protected:
    ~InputStreamInterface() = default;
};

class FileInputStreamInterface : public InputStreamInterface
{
public:
    virtual bool open(const const_string& folder, const const_string& path) = 0;

protected:
    ~FileInputStreamInterface() = default;
};

class MappedFileInputStreamInterface : public FileInputStreamInterface
{
public:
    // A new, empty memory stream belonging to this mapped stream.
    virtual intrusive_ptr<InputStreamInterface> createInputMemory() = 0;
    // Points that memory stream at size bytes of the mapped file starting offset bytes after its first byte.
    virtual void openInputMemory(const intrusive_ptr<InputStreamInterface>& stream, const const_string& path,
                                 size_t offset, size_t size) = 0;

protected:
    ~MappedFileInputStreamInterface() = default;
};

class OutputStreamInterface : public FactorablePtr
{
public:
    // Writes all size bytes; false when they could not all be written.
    virtual bool write(const void* data, size_t size) = 0;
    virtual bool flush() = 0;

protected:
    ~OutputStreamInterface() = default;
};

class FileOutputStreamInterface : public OutputStreamInterface
{
public:
    virtual bool open(const const_string& folder, const const_string& path) = 0;

protected:
    ~FileOutputStreamInterface() = default;
};

using InputStreamInterfacePtr = intrusive_ptr<InputStreamInterface>;
using FileInputStreamInterfacePtr = intrusive_ptr<FileInputStreamInterface>;
using MappedFileInputStreamInterfacePtr = intrusive_ptr<MappedFileInputStreamInterface>;
using OutputStreamInterfacePtr = intrusive_ptr<OutputStreamInterface>;
using FileOutputStreamInterfacePtr = intrusive_ptr<FileOutputStreamInterface>;
} // namespace Ostrel
