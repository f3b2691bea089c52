#pragma once

// File converters, provided by plug-ins and run by the converter service ("ConverterService"): a
// converter turns a file of a group into another file of the same group.

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

#include <string>

namespace Ostrel
{
using Tolvex::const_string;

struct ConverterOptions
{
    // The file group both files are in.
    const_string pakName;
    // Paths inside the group.
    const_string inputFileName;
    const_string outputFileName;
};

// The record crosses the boundary of plug-in libraries: three string handles, nothing else.
static_assert(sizeof(ConverterOptions) == 3 * sizeof(const_string));

// One conversion. No virtual destructor: destroy ends it.
class ConverterInterface
{
public:
    virtual bool initialize() = 0;
    // The options stay valid until the converter is destroyed.
    virtual void setOptions(const ConverterOptions* options) = 0;
    // Extension of the output files, with the leading dot when the output name is to have one.
    virtual const std::string& getConvertExt() const = 0;
    // Reads the input file and writes the output file of the options.
    virtual bool convert() = 0;
    virtual void destroy() = 0;

protected:
    ~ConverterInterface() = default;
};

class ConverterFactoryInterface
{
public:
    // A new converter, or null.
    virtual ConverterInterface* createConverter() = 0;

protected:
    ~ConverterFactoryInterface() = default;
};

class ConverterServiceInterface : public ServiceInterface
{
public:
    // The first factory of a name stays.
    virtual void registerConverter(const const_string& name, ConverterFactoryInterface* factory) = 0;
    virtual void unregisterConverter(const const_string& name) = 0;
    // A converter of the name, initialised, or null.
    virtual ConverterInterface* createConverter(const const_string& name) = 0;
    // Converts the input of the group unless an output at least as new exists; on success the output's
    // path goes to `output` (which may be the same object as `input`).
    virtual bool convert(const const_string& converter, const const_string& pak, const const_string& input,
                         const_string& output) = 0;

protected:
    ~ConverterServiceInterface() = default;
};

OSTREL_SERVICE_KEY(ConverterServiceInterface, "ConverterService");
} // namespace Ostrel
