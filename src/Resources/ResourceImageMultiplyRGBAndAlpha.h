/*
 * Declares an image resource that keeps separate paths and codecs for its colour and alpha files,
 * so the two may use different formats; the textures themselves live in the base class.
 */
#pragma once

#include "Resources/ResourceImage.h"

namespace Ostrel
{
// An RGB texture and a separate alpha texture, combined when drawn.
class ResourceImageMultiplyRGBAndAlpha final : public ResourceImage
{
public:
    ResourceImageMultiplyRGBAndAlpha() = default;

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

private:
    const_string m_fileAlphaPath;
    // May be empty after loading; _compile then fills it from the alpha path, and m_codecRGBType
    // likewise from the colour path.
    const_string m_codecAlphaType;
    const_string m_fileRGBPath;
    const_string m_codecRGBType;
};
} // namespace Ostrel
