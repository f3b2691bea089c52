#pragma once

// The image resources' kernel with the extension "hit" mapped to the hit-mask codec and a converter
// service, for hit-mask and shape resources loaded from resource files. Masks are made by
// tools/make_hitmask.py from alpha bytes (ImageMagick's, or the test's own).

#include "Codecs/ConverterEngine.h"
#include "Resources/ImageResourceKernel.h"
#include "Support/RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
class HitMaskKernel : public ImageResourceKernel
{
public:
    HitMaskKernel()
    {
        setUp(&m_system);
        m_codecs->registerCodecExt("hit", str("hitPick"));
        createConverterEngine(&m_converters);
        provider()->registerService("ConverterService", m_converters);
    }

    ~HitMaskKernel()
    {
        tearDown();
        provider()->unregisterService("ConverterService");
        destroyConverterEngine(m_converters);
    }

    ConverterServiceInterface* converters() const { return m_converters; }

    // The mask file `name` of the pack from alpha bytes, row by row, with the tool's levels or `levels`.
    void mask(const std::string& name, const std::string& alpha, uint32_t width, uint32_t height,
              uint32_t levels = 0)
    {
        const std::string raw = dir().write(name + ".alpha", alpha).string();
        ASSERT_EQ(runCommand("/usr/bin/python3 '" + (sourceDir() / "tools" / "make_hitmask.py").string() + "' '" +
                             raw + "' " + std::to_string(width) + " " + std::to_string(height) + " '" +
                             path(name) + "'" + (levels != 0 ? " --levels " + std::to_string(levels) : "")),
                  0);
    }

    // A record of a hit-mask resource over a file, with the optional codec and converter.
    static std::string hitRecord(const std::string& name, const std::string& file, const std::string& codec = "",
                                 const std::string& converter = "")
    {
        std::string fields = "\"FilePath\": \"" + file + "\"";
        if (!codec.empty())
        {
            fields += ", \"CodecType\": \"" + codec + "\"";
        }
        if (!converter.empty())
        {
            fields += ", \"ConverterType\": \"" + converter + "\"";
        }
        return resourceRecord("Meta_ResourceHIT", name, "ResourceHIT", fields);
    }

private:
    RecordingRenderSystem m_system;
    ConverterServiceInterface* m_converters = nullptr;
};
} // namespace Ostrel::Tests
