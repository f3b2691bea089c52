#pragma once

#include "Resources/ResourceImage.h"

namespace Ostrel
{
// An RGB file and an alpha file decoded into one four-channel texture.
class ResourceImageCombineRGBAndAlpha final : public ResourceImage
{
public:
    ResourceImageCombineRGBAndAlpha() = default;

    const const_string& getFileAlphaPath() const { return m_fileAlphaPath; }
    const const_string& getCodecAlphaType() const { return m_codecAlphaType; }
    const const_string& getFileRGBPath() const { return m_fileRGBPath; }
    const const_string& getCodecRGBType() const { return m_codecRGBType; }

protected:
    bool _isValid() override;

public:
    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    bool _compile() override;

    // Decodes the RGB file and then the alpha file straight into one locked texture, cached under a key
    // of both paths; null (logged) on any failure, with nothing left locked, cached or held.
    RenderTexturePtr createTextureRGBAndAlpha_(const const_string& category, const const_string& fileRGB,
                                               const const_string& fileAlpha, const const_string& codecRGB,
                                               const const_string& codecAlpha);

private:
    const_string m_fileAlphaPath;
    const_string m_codecAlphaType;
    const_string m_fileRGBPath;
    const_string m_codecRGBType;
};
} // namespace Ostrel
