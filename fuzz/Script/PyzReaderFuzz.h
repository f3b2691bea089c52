// Shared by the fuzz targets of the compiled-module reader: a kernel with the string, log and archive
// services, the embedded interpreter, and a stream over the fuzzer's bytes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/ArchiveService.h"
#include "Kernel/Factory.h"
#include "Kernel/FactoryPool.h"
#include "Kernel/Logger.h"
#include "Kernel/ServiceProvider.h"
#include "Kernel/StringizeService.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptModuleFinder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Ostrel
{
namespace
{
class BytesInput final : public InputStreamInterface
{
public:
    void assign(const uint8_t* data, size_t size)
    {
        m_data = data;
        m_size = size;
        m_position = 0;
    }

    size_t read(void* buffer, size_t count) override
    {
        size_t delivered = std::min(count, m_size - m_position);
        if (delivered != 0)
        {
            std::memcpy(buffer, m_data + m_position, delivered);
            m_position += delivered;
        }
        return delivered;
    }
    bool seek(size_t position) override
    {
        m_position = std::min(position, m_size);
        return true;
    }
    size_t tell() const override { return m_position; }
    size_t size() const override { return m_size; }
    bool time(uint64_t&) const override { return false; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
};
} // namespace

struct ScriptModuleFinderFuzz
{
    ScriptModuleFinderFuzz()
    {
        createServiceProvider(&provider);
        createStringizeService(&stringize);
        provider->registerService("StringizeService", stringize);
        // Lines are formatted but go to no sink.
        createLogEngine(&log);
        provider->registerService("LogService", log);
        log->setVerboseLevel(LM_ERROR);
        createArchiveService(&archive);
        provider->registerService("ArchiveService", archive);
        if (!Sapline::initialize(false, false))
        {
            std::abort();
        }
        finder = new ScriptModuleFinder(provider);
        name = Helper::stringizeString(provider, "fuzzed");
    }

    // Feeds one ".pyz" file to the reader; the code object it may answer is released, never run.
    void run(const uint8_t* data, size_t size)
    {
        intrusive_ptr<BytesInput> stream(static_cast<BytesInput*>(streams.createObject()));
        stream->assign(data, size);
        PyObject* code = finder->unmarshal_code_(name, stream);
        if (code != nullptr && !Sapline::code_check(code))
        {
            std::abort();
        }
        Py_XDECREF(code);
        PyErr_Clear();
    }

    ServiceProviderInterface* provider = nullptr;
    StringizeServiceInterface* stringize = nullptr;
    LogServiceInterface* log = nullptr;
    ArchiveServiceInterface* archive = nullptr;
    ScriptModuleFinder* finder = nullptr;
    const_string name;
    FactoryDefault<BytesInput> streams;
};
} // namespace Ostrel
