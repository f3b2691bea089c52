#pragma once

// A converter that copies its input into the output file named with its own extension, standing in for
// a converter plug-in where a resource's conversion step is what a test looks at.

#include "Codecs/ConverterInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"

#include <string>
#include <utility>

namespace Ostrel::Tests
{
class CopyConverter final : public ConverterInterface, public ConverterFactoryInterface
{
public:
    // The extension with its dot (".hit").
    CopyConverter(ServiceProviderInterface* provider, std::string ext)
        : m_serviceProvider(provider), m_ext(std::move(ext))
    {
    }
    ConverterInterface* createConverter() override { return this; }
    bool initialize() override { return true; }
    void setOptions(const ConverterOptions* options) override { m_options = options; }
    const std::string& getConvertExt() const override { return m_ext; }
    bool convert() override
    {
        auto* files = getService<FileServiceInterface>(m_serviceProvider);
        InputStreamInterfacePtr in = files->openInputFile(m_options->pakName, m_options->inputFileName);
        OutputStreamInterfacePtr out = files->openOutputFile(m_options->pakName, m_options->outputFileName);
        if (in == nullptr || out == nullptr)
        {
            return false;
        }
        std::string bytes(in->size(), '\0');
        return in->read(bytes.data(), bytes.size()) == bytes.size() && out->write(bytes.data(), bytes.size());
    }
    void destroy() override {}

private:
    ServiceProviderInterface* m_serviceProvider;
    const ConverterOptions* m_options = nullptr;
    std::string m_ext;
};
} // namespace Ostrel::Tests
