#pragma once

#include "Resources/ResourceImage.h"

namespace Ostrel
{
// One image file, decoded by the codec the record names or the one of the file's extension.
class ResourceImageDefault final : public ResourceImage
{
public:
    ResourceImageDefault() = default;

    const const_string& getFilePath() const { return m_filePath; }
    const const_string& getCodecType() const { return m_codecType; }

    // Points the image at another file: the codec type follows the path, the texture is dropped and the
    // rectangle and flags go back to their defaults; the next compile loads the new file.
    void setImagePath(const const_string& path);

protected:
    bool _isValid() override;

public:
    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    bool _compile() override;

private:
    const_string m_filePath;
    const_string m_codecType;
};
} // namespace Ostrel
