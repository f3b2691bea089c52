#pragma once

// What a metadata fuzz target puts under the loader: a file service that serves one memory stream under
// every path, and the file that stream holds, made from the fuzzer's bytes. The first byte chooses the
// form of the rest (bit 1: a whole file as given; otherwise a body, which is compressed and put behind a
// valid header, so that the record reader is reached at once); the other bits are the target's.

#include "Kernel/Files/FileServiceInterface.h"
#include "Support/BytesInput.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace FuzzSupport
{
using MemoryStream = BytesInput<SeekPastEnd::Refuse>;

// Serves the one memory stream under every path; the service keeps a reference, so it is never destroyed.
class MemoryFileService final : public Ostrel::ServiceBase<Ostrel::FileServiceInterface>
{
public:
    using const_string = Ostrel::const_string;

    bool initialize() override { return true; }
    bool mountFileSystem(const const_string&, const const_string&, const const_string&, const const_string&,
                         bool) override
    {
        return false;
    }
    void unmountFileSystem(const const_string&) override {}
    bool hasFileGroup(const const_string&) const override { return true; }
    Ostrel::FileGroupInterface* getFileGroup(const const_string&) const override { return nullptr; }
    bool existFile(const const_string&, const const_string&, Ostrel::FileGroupInterface**) const override
    {
        return true;
    }
    Ostrel::InputStreamInterfacePtr openInputFile(const const_string&, const const_string&) override
    {
        m_stream->seek(0);
        return m_stream;
    }
    Ostrel::OutputStreamInterfacePtr openOutputFile(const const_string&, const const_string&) override
    {
        return nullptr;
    }
    Ostrel::MappedFileInputStreamInterfacePtr openMappedInputStream(const const_string&,
                                                                    const const_string&) override
    {
        return nullptr;
    }
    bool existDirectory(const const_string&, const const_string&) const override { return false; }
    bool createDirectory(const const_string&, const const_string&) override { return false; }
    bool removeDirectory(const const_string&, const const_string&) override { return false; }
    bool removeFile(const const_string&, const const_string&) override { return false; }
    bool moveFile(const const_string&, const const_string&, const const_string&) override { return false; }

    // Serves the file made from the fuzzer's bytes (see above); false when there is no byte to read.
    bool serve(const uint8_t* data, size_t size)
    {
        if (size == 0)
        {
            return false;
        }
        const uint8_t* rest = data + 1;
        const size_t restSize = size - 1;
        if ((data[0] & 2) != 0)
        {
            m_file.assign(rest, rest + restSize);
        }
        else
        {
            uLongf packedSize = compressBound(static_cast<uLong>(restSize));
            m_file.resize(16 + packedSize);
            if (::compress(m_file.data() + 16, &packedSize, rest, static_cast<uLong>(restSize)) != Z_OK)
            {
                return false;
            }
            m_file.resize(16 + packedSize);
            const uint32_t header[4] = {0xBABEBEADu, 32, static_cast<uint32_t>(restSize),
                                        static_cast<uint32_t>(packedSize)};
            std::memcpy(m_file.data(), header, 16);
        }
        m_stream->assign(m_file.data(), m_file.size());
        return true;
    }

private:
    Ostrel::intrusive_ptr<MemoryStream> m_stream{new MemoryStream()};
    std::vector<uint8_t> m_file;
};
} // namespace FuzzSupport
