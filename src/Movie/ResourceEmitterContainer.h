#pragma once

#include "Kernel/Core/ConstString.h"
#include "Resources/ResourceReference.h"
#include "Services/RenderTextureInterface.h"
#include "System/ParticleSystemInterface.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
// One particle file of a pack: compiling opens it through the particle service and loads each atlas the
// file names, from the resource's atlas folder, as a render texture; particle emitter nodes make their
// emitters from the container and draw with the atlas textures.
class ResourceEmitterContainer final : public ResourceReference
{
public:
    ResourceEmitterContainer() = default;

    const const_string& getFilePath() const { return m_filePath; }
    const const_string& getFolderPath() const { return m_folderPath; }

    // The container made at compile; null while not compiled.
    const ParticleEmitterContainerInterfacePtr& getContainer() const { return m_container; }
    // The atlas textures in the order of the container's atlas list (the draw lists' atlas indexes).
    uint32_t getAtlasTextureCount() const { return static_cast<uint32_t>(m_atlasTextures.size()); }
    // Null for an index outside the list.
    RenderTextureInterface* getAtlasTexture(uint32_t index) const;

    // The texture file of an atlas name: the atlas folder, "/" and the name (the name alone when the
    // folder is empty).
    const_string getAtlasPath(const const_string& atlas) const;

protected:
    // Whether the particle file opens, every atlas file opens and decodes, and the particle system accepts
    // the file's emitters; nothing stays compiled.
    bool _isValid() override;

public:
    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    // A failure gives back at once what it took: no release follows a failed compile.
    bool _compile() override;
    void _release() override;

private:
    ParticleEmitterContainerInterfacePtr createContainer_(const char* operation) const;

    const_string m_filePath;
    const_string m_folderPath;
    ParticleEmitterContainerInterfacePtr m_container;
    std::vector<RenderTexturePtr> m_atlasTextures;
};
} // namespace Ostrel
