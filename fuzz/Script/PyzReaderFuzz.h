// Shared by the fuzz targets of the compiled-module reader: a kernel with the string, log and archive
// services, the embedded interpreter, and a stream over the fuzzer's bytes.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Core/Factory.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Core/ServiceProvider.h"
#include "Kernel/Text/StringizeService.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptModuleFinder.h"
#include "Support/BytesInput.h"
#include "Support/FuzzKernel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Ostrel
{
using BytesInput = FuzzSupport::BytesInput<FuzzSupport::SeekPastEnd::Clamp>;

struct ScriptModuleFinderFuzz : FuzzSupport::FuzzKernel
{
    ScriptModuleFinderFuzz()
    {
        // Lines are formatted but go to no sink.
        startLog(LM_ERROR);
        startArchive();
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

    ScriptModuleFinder* finder = nullptr;
    const_string name;
    FactoryDefault<BytesInput> streams;
};
} // namespace Ostrel
