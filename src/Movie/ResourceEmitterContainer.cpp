/*
 * Loads a particle container file with the textures of its atlases and serves both to the nodes
 * that play its emitters. The loader takes the paths from metadata, and compiling builds
 * everything in locals before storing it, so a failed compile leaves the members untouched. The
 * validity check opens the same files through a container of its own and needs no compile.
 * Textures keep the order of the container's atlas list, because a particle mesh names its texture
 * by that index.
 */
#include "Movie/ResourceEmitterContainer.h"

#include "Codecs/CodecServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceVisitor.h"
#include "Services/ParticleServiceInterface.h"
#include "Services/RenderTextureServiceInterface.h"

#include <string>

namespace Ostrel
{
OSTREL_RESOURCE_VISITOR_DEFAULT(ResourceEmitterContainer)

RenderTextureInterface* ResourceEmitterContainer::getAtlasTexture(uint32_t index) const
{
    // An index past the end gives null, which the emitter node treats as a mesh to skip. The
    // pointer is borrowed: a caller that keeps it must take its own reference, as the node's
    // batches do.
    return index < m_atlasTextures.size() ? m_atlasTextures[index].get() : nullptr;
}

const_string ResourceEmitterContainer::getAtlasPath(const const_string& atlas) const
{
    if (m_folderPath.empty())
    {
        return atlas;
    }
    // Folder "fx" and atlas "a.png" give "fx/a.png"; without a folder the atlas name is used as it
    // is.
    std::string path(m_folderPath.c_str());
    path += '/';
    path += atlas.c_str();
    return Helper::stringizeString(m_serviceProvider, path);
}

bool ResourceEmitterContainer::_loader(const Varnex::Metadata* meta)
{
    // Metadata that is not this resource's record gives null and fails the load before either path
    // is changed.
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceEmitterContainer>(meta);
    if (record == nullptr)
    {
        return false;
    }
    m_filePath = record->get_FilePath();
    m_folderPath = record->get_Folder();
    return true;
}

void ResourceEmitterContainer::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

// Returns a new container and leaves m_container alone, so _compile and _isValid can share it. The
// operation name only serves the log line, and a missing particle service fails like an unreadable
// file.
ParticleEmitterContainerInterfacePtr ResourceEmitterContainer::createContainer_(const char* operation) const
{
    auto* particles = getService<ParticleServiceInterface>(m_serviceProvider);
    ParticleEmitterContainerInterfacePtr container =
        particles != nullptr ? particles->createEmitterContainerFromFile(getCategory(), m_filePath)
                             : ParticleEmitterContainerInterfacePtr();
    if (container == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceEmitterContainer::%s %s can't create container file '%s'", operation, getName().c_str(),
         m_filePath.c_str());
    }
    return container;
}

bool ResourceEmitterContainer::_compile()
{
    ParticleEmitterContainerInterfacePtr container = createContainer_("_compile");
    if (container == nullptr)
    {
        return false;
    }
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    auto* textures = getService<RenderTextureServiceInterface>(m_serviceProvider);
    std::vector<RenderTexturePtr> atlasTextures;
    atlasTextures.reserve(container->getAtlas().size());
    for (const const_string& atlas : container->getAtlas())
    {
        const const_string path = getAtlasPath(atlas);
        const const_string codec = codecs != nullptr ? codecs->findCodecType(path) : const_string::none();
        // A missing texture service gives a null texture, so it fails the compile only when the
        // container lists an atlas.
        RenderTexturePtr texture = textures != nullptr
                                       ? textures->loadTexture(getCategory(), path, codec, 0, 0)
                                       : RenderTexturePtr();
        if (texture == nullptr)
        {
            // The textures loaded so far and the container go with the locals.
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceEmitterContainer::_compile %s can't create texture '%s'", getName().c_str(),
             path.c_str());
            return false;
        }
        // Appended in list order without gaps, which keeps each position equal to the atlas index
        // used by getAtlasTexture.
        atlasTextures.push_back(std::move(texture));
    }
    // Reached only with every texture loaded, so the container and its textures are replaced
    // together.
    m_container = std::move(container);
    m_atlasTextures = std::move(atlasTextures);
    return true;
}

void ResourceEmitterContainer::_release()
{
    // Drops only this resource's references; a texture still held by a node's batch lives on until
    // that batch is cleared.
    m_atlasTextures.clear();
    m_container.reset();
}

bool ResourceEmitterContainer::_isValid()
{
    // A temporary container, dropped on return, so the check does not disturb a compiled resource.
    ParticleEmitterContainerInterfacePtr container = createContainer_("_isValid");
    if (container == nullptr)
    {
        return false;
    }
    auto* files = getService<FileServiceInterface>(m_serviceProvider);
    auto* codecs = getService<CodecServiceInterface>(m_serviceProvider);
    for (const const_string& atlas : container->getAtlas())
    {
        const const_string path = getAtlasPath(atlas);
        InputStreamInterfacePtr stream =
            files != nullptr ? files->openInputFile(getCategory(), path) : InputStreamInterfacePtr();
        if (stream == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceEmitterContainer::_isValid %s can't create texture '%s'", getName().c_str(),
             path.c_str());
            return false;
        }
        const const_string codec = codecs != nullptr ? codecs->findCodecType(path) : const_string::none();
        // Creating the decoder is the whole test of an atlas here: no image is decoded and no
        // texture is made.
        DecoderInterfacePtr decoder =
            codecs != nullptr ? codecs->createDecoder(codec, stream) : DecoderInterfacePtr();
        if (decoder == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceEmitterContainer::_isValid %s can't create decoder '%s'", getName().c_str(),
             codec.c_str());
            return false;
        }
    }
    // The container's own check comes last, after each atlas has been opened and matched with a
    // decoder.
    if (!container->isValid())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceEmitterContainer::_isValid %s can't valid container '%s'", getName().c_str(),
         m_filePath.c_str());
        return false;
    }
    return true;
}
} // namespace Ostrel
