/*
 * Runs named file converters and skips the work when a current output already exists. A call to
 * convert creates the converter through its registered factory, derives the output path from the
 * input path and the converter's extension, compares the two files' times and runs the converter
 * only if needed. The converter lives for that one call and is destroyed on success and failure
 * alike. Factories are kept as raw pointers in a vector sorted by name and are not owned, so they
 * must outlive their registration.
 */
#include "Codecs/ConverterEngine.h"

#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace Ostrel
{
namespace
{
class ConverterEngine final : public ServiceBase<ConverterServiceInterface>
{
public:
    void registerConverter(const const_string& name, ConverterFactoryInterface* factory) override
    {
        LOGGER_INFO(m_serviceProvider)("ConverterEngine::registerConverter add converter %s", name.c_str());
        auto it = lowerBound_(name);
        if (it != m_converters.end() && it->first == name)
        {
            // The earlier factory stays in place; the log line above appears even for such an
            // ignored registration.
            return;
        }
        m_converters.insert(it, std::make_pair(name, factory));
    }

    void unregisterConverter(const const_string& name) override
    {
        LOGGER_INFO(m_serviceProvider)
        ("ConverterEngine::unregisterConverter remove converter %s", name.c_str());
        auto it = lowerBound_(name);
        if (it != m_converters.end() && it->first == name)
        {
            m_converters.erase(it);
        }
    }

    // The caller owns the returned converter and must end it with destroy, as convert does.
    ConverterInterface* createConverter(const const_string& name) override
    {
        LOGGER_INFO(m_serviceProvider)("ConverterEngine::createConverter %s", name.c_str());
        auto it = lowerBound_(name);
        if (it == m_converters.end() || it->first != name)
        {
            LOGGER_INFO(m_serviceProvider)
            ("ConverterEngine::createConverter not found converter %s", name.c_str());
            return nullptr;
        }
        ConverterInterface* converter = it->second->createConverter();
        if (converter == nullptr)
        {
            LOGGER_INFO(m_serviceProvider)
            ("ConverterEngine::createConverter invalid create converter %s", name.c_str());
            return nullptr;
        }
        if (!converter->initialize())
        {
            LOGGER_INFO(m_serviceProvider)
            ("ConverterEngine::createConverter invalid initialize converter %s", name.c_str());
            // An object that failed to initialise is still a live one from the factory, so it is
            // ended here before null is returned.
            converter->destroy();
            return nullptr;
        }
        return converter;
    }

    bool convert(const const_string& converterName, const const_string& pak, const const_string& input,
                 const_string& output) override
    {
        ConverterInterface* converter = createConverter(converterName);
        if (converter == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ConverterEngine::convert: can't create converter '%s'", converterName.c_str());
            return false;
        }
        // The caller may pass one string as input and output: the options hold copies.
        ConverterOptions options;
        options.pakName = pak;
        options.inputFileName = input;
        // The path is collected in a local first, so the caller's output keeps its old value when
        // the conversion fails.
        const_string result;
        const bool done = convert_(converter, converterName, options, result);
        // The converter was given a pointer to the local options, so it has to be destroyed before
        // they go out of scope.
        converter->destroy();
        if (done)
        {
            output = result;
        }
        return done;
    }

private:
    using Entry = std::pair<const_string, ConverterFactoryInterface*>;

    // Registration, removal and creation all search through this one ordering; an insert anywhere
    // but at the returned position would break the later binary searches.
    std::vector<Entry>::iterator lowerBound_(const const_string& name)
    {
        return std::lower_bound(m_converters.begin(), m_converters.end(), name,
                                [](const Entry& entry, const const_string& key)
                                { return entry.first < key; });
    }

    // The last-write time of a file of the group, through a stream opened for it; false when the file cannot
    // be opened (logged) and `known` false when its stream reports no time.
    bool fileTime_(FileServiceInterface* files, const ConverterOptions& options, const const_string& path,
                   const const_string& converterName, const char* which, uint64_t& time, bool& known)
    {
        // The stream is a local reference that is dropped on return, so this function keeps
        // neither file open while the converter runs.
        InputStreamInterfacePtr stream = files->openInputFile(options.pakName, path);
        if (stream == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ConverterEngine::convert '%s' can't open %s file '%s' (time)", converterName.c_str(), which,
             path.c_str());
            return false;
        }
        // The answer of time goes to the flag and not to the return value: a stream without a time
        // is no failure, it only leads to a new conversion.
        known = stream->time(time);
        return true;
    }

    // Does the work between creation and destruction of the converter. It can return early at any
    // point because the caller destroys the converter afterwards.
    bool convert_(ConverterInterface* converter, const const_string& converterName, ConverterOptions& options,
                  const_string& result)
    {
        FileServiceInterface* files = getService<FileServiceInterface>(m_serviceProvider);
        if (files == nullptr || !files->hasFileGroup(options.pakName))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ConverterEngine::convert: can't get file system '%s' for converter '%s'",
             options.pakName.c_str(), converterName.c_str());
            return false;
        }

        const std::string input(options.inputFileName.c_str(), options.inputFileName.size());
        const size_t dot = input.rfind('.');
        // Everything from the last dot on is replaced. With the extension ".abc", "maps/level.txt"
        // becomes "maps/level.abc", and "level", which has no dot, becomes "level.abc".
        const std::string output =
            (dot == std::string::npos ? input : input.substr(0, dot)) + converter->getConvertExt();
        options.outputFileName = Helper::stringizeString(m_serviceProvider, output);
        // The converter gets a pointer to the record, so all three names are filled in before this
        // call.
        converter->setOptions(&options);

        if (options.inputFileName.empty())
        {
            LOGGER_ERROR(m_serviceProvider)("ConverterEngine::convert input file is empty");
            return false;
        }
        // Reached with a non-empty input when nothing precedes its last dot and the converter's
        // extension is empty: ".txt" leaves an empty stem.
        if (options.outputFileName.empty())
        {
            LOGGER_ERROR(m_serviceProvider)("ConverterEngine::convert output file is empty");
            return false;
        }
        // This check precedes both shortcuts below, so a missing input is an error even if an
        // older output is still there.
        if (!files->existFile(options.pakName, options.inputFileName, nullptr))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ConverterEngine::convert: input file '%s' not found", options.inputFileName.c_str());
            return false;
        }

        if (options.outputFileName == options.inputFileName)
        {
            // The converter's own extension: the input is its converted file already. Converting would
            // write the file it reads (or fail in a pack that cannot be written), whatever the file times.
            result = options.outputFileName;
            return true;
        }
        if (files->existFile(options.pakName, options.outputFileName, nullptr))
        {
            // Both times are read only when an output exists; without one the code goes straight
            // to the conversion.
            uint64_t inputTime = 0;
            uint64_t outputTime = 0;
            bool inputKnown = false;
            bool outputKnown = false;
            // The input is asked first, and if it cannot be opened the output is not opened at
            // all. Either failure ends the call instead of falling back to converting.
            if (!fileTime_(files, options, options.inputFileName, converterName, "input", inputTime,
                           inputKnown) ||
                !fileTime_(files, options, options.outputFileName, converterName, "output", outputTime,
                           outputKnown))
            {
                return false;
            }
            // An output without a known time counts as out of date.
            if (inputKnown && outputKnown && outputTime >= inputTime)
            {
                // Equal times count as current: input 100 and output 100 end here, while output 99
                // goes on to the conversion.
                result = options.outputFileName;
                return true;
            }
        }

        // Takes no arguments: the converter works from the options set above, and an existing
        // stale output does not stop it from being called.
        if (!converter->convert())
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ConverterEngine::convert can't convert '%s'\nfrom: %s\nto: %s\n", converterName.c_str(),
             options.inputFileName.c_str(), options.outputFileName.c_str());
            return false;
        }
        LOGGER_WARNING(m_serviceProvider)
        ("ConverterEngine::convert '%s'\nfrom: %s\nto: %s\n", converterName.c_str(),
         options.inputFileName.c_str(), options.outputFileName.c_str());
        // The path is reported only after the converter succeeded; the failure branch above leaves
        // it unset.
        result = options.outputFileName;
        return true;
    }

    std::vector<Entry> m_converters;
};
} // namespace

bool createConverterEngine(ConverterServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new ConverterEngine();
    return true;
}

void destroyConverterEngine(ConverterServiceInterface* service)
{
    // The protected, non-virtual destructor of the interface rules out deleting through it, hence
    // the cast; the pointer must come from createConverterEngine.
    delete static_cast<ConverterEngine*>(service);
}
} // namespace Ostrel
