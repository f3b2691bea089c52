/*
 * Fills the prototype service with the generators that later make nodes, resources and scenes by
 * category and name. Each registering function builds a temporary Rows for its category, chains
 * one add per row and returns the collected result. A refused row is logged and marks the result
 * false, but the chain goes on, so the remaining rows are still offered. The service takes over
 * the generators it accepts; Rows destroys the ones it is given and can't place.
 */
#include "Game/GamePrototypes.h"

#include "Game/SceneCategoryGenerator.h"
#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Movie/Movie.h"
#include "Movie/MovieLayerNodes.h"
#include "Movie/ParticleEmitter.h"
#include "Movie/ResourceEmitterContainer.h"
#include "Movie/ResourceMovie.h"
#include "Movie/ResourcePlaylist.h"
#include "Movie/ResourceSound.h"
#include "Movie/ResourceVideo.h"
#include "Movie/SoundEmitter.h"
#include "Movie/Video.h"
#include "Nodes/Animation.h"
#include "Nodes/Arrow.h"
#include "Nodes/Camera2D.h"
#include "Nodes/Camera3D.h"
#include "Nodes/Entity.h"
#include "Nodes/HotSpot.h"
#include "Nodes/HotSpotImage.h"
#include "Nodes/HotSpotShape.h"
#include "Nodes/Layer2D.h"
#include "Nodes/Node.h"
#include "Nodes/Point.h"
#include "Nodes/Scene.h"
#include "Nodes/Sprite.h"
#include "Nodes/TextField.h"
#include "Nodes/Window.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceCursorICO.h"
#include "Resources/ResourceCursorSystem.h"
#include "Resources/ResourceFont.h"
#include "Resources/ResourceGlyph.h"
#include "Resources/ResourceHIT.h"
#include "Resources/ResourceImageCombineRGBAndAlpha.h"
#include "Resources/ResourceImageDefault.h"
#include "Resources/ResourceImageMultiplyRGBAndAlpha.h"
#include "Resources/ResourceImageSolid.h"
#include "Resources/ResourceImageSubstract.h"
#include "Resources/ResourceInternalObject.h"
#include "Resources/ResourceShape.h"
#include "Resources/ResourceWindow.h"
#include "Services/PrototypeGenerator.h"

namespace Ostrel
{
namespace
{
// The rows of one category, each with the log line of the function that registers them.
class Rows
{
public:
    // Looks the service up once for the whole chain. When it is missing, that is logged a single
    // time here, the result is already false, and the adds that follow do nothing but dispose of
    // what they are handed.
    Rows(ServiceProviderInterface* provider, const char* operation, const char* category)
        : m_serviceProvider(provider), m_operation(operation), m_categoryName(category),
          m_prototypes(getService<PrototypeServiceInterface>(provider))
    {
        if (m_prototypes == nullptr)
        {
            LOGGER_ERROR(provider)("%s: no PrototypeService", operation);
            m_result = false;
            return;
        }
        m_category = Helper::stringizeString(provider, category);
    }

    // Hands the generator to the service, which owns it from then on; a refused one is disposed of.
    Rows& add(const char* name, PrototypeGeneratorInterface* generator)
    {
        // The caller has already created this generator and keeps no pointer to it, so it must be
        // destroyed even though there is nowhere to register it.
        if (m_prototypes == nullptr)
        {
            generator->destroy();
            return *this;
        }
        // An empty name is passed as the none string instead of being stringized;
        // registerSceneCategory relies on this for its single row.
        const const_string prototype =
            *name == '\0' ? const_string::none() : Helper::stringizeString(m_serviceProvider, name);
        // Ownership depends on this answer: on true the service holds the generator, on false it
        // is still ours to destroy. The result is only ever lowered, so a later success can't hide
        // an earlier failure.
        if (!m_prototypes->addPrototype(m_category, prototype, generator))
        {
            generator->destroy();
            LOGGER_ERROR(m_serviceProvider)
            ("%s: can't add prototype %s %s", m_operation, m_categoryName, name);
            m_result = false;
        }
        return *this;
    }

    // Takes the generator template and the class apart, so a row reads add<NodePrototypeGenerator,
    // Sprite>("Sprite") and creates a NodePrototypeGenerator<Sprite>. The service is checked
    // before the allocation, so no generator is made just to be thrown away.
    template <template <class> class Generator, class T> Rows& add(const char* name)
    {
        if (m_prototypes == nullptr)
        {
            return *this;
        }
        return add(name, new Generator<T>(m_serviceProvider));
    }

    // True only if the service was found and accepted each row added so far; read it at the end of
    // the chain.
    bool result() const { return m_result; }

private:
    ServiceProviderInterface* m_serviceProvider;
    // This pointer and m_categoryName are borrowed, not copied, so their text must outlive the
    // object. The callers here pass string literals.
    const char* m_operation;
    const char* m_categoryName;
    // Null when the service is missing; both add functions test it before they touch the service
    // or m_category.
    PrototypeServiceInterface* m_prototypes;
    // Set only when the service was found.
    const_string m_category;
    bool m_result = true;
};
} // namespace

// The name in a row is plain text, not derived from the class beside it, so the compiler won't
// notice when the two drift apart. Change both together when a class is renamed, and the callers
// that ask for it by name as well.
bool registerNodePrototypes(ServiceProviderInterface* provider)
{
    // Each later node class takes its place in this table order.
    return Rows(provider, "registerNodePrototypes", "Node")
        .add<NodePrototypeGenerator, Node>("Node")
        .add<NodePrototypeGenerator, Entity>("Entity")
        .add<NodePrototypeGenerator, Arrow>("Arrow")
        .add<NodePrototypeGenerator, Scene>("Scene")
        .add<NodePrototypeGenerator, Animation>("Animation")
        .add<NodePrototypeGenerator, ParticleEmitter>("ParticleEmitter")
        .add<NodePrototypeGenerator, HotSpot>("HotSpot")
        .add<NodePrototypeGenerator, HotSpotImage>("HotSpotImage")
        .add<NodePrototypeGenerator, HotSpotShape>("HotSpotShape")
        .add<NodePrototypeGenerator, Point>("Point")
        .add<NodePrototypeGenerator, SoundEmitter>("SoundEmitter")
        .add<NodePrototypeGenerator, Sprite>("Sprite")
        .add<NodePrototypeGenerator, TextField>("TextField")
        .add<NodePrototypeGenerator, Movie>("Movie")
        .add<NodePrototypeGenerator, MovieSlot>("MovieSlot")
        .add<NodePrototypeGenerator, MovieSceneEffect>("MovieSceneEffect")
        .add<NodePrototypeGenerator, MovieInternalObject>("MovieInternalObject")
        .add<NodePrototypeGenerator, MovieEvent>("MovieEvent")
        .add<NodePrototypeGenerator, Video>("Video")
        .add<NodePrototypeGenerator, Layer2D>("Layer2D")
        .add<NodePrototypeGenerator, Camera2D>("Camera2D")
        .add<NodePrototypeGenerator, Camera3D>("Camera3D")
        .add<NodePrototypeGenerator, Window>("Window")
        .result();
}

// Works as registerNodePrototypes does, but with ResourcePrototypeGenerator and under its own
// category.
bool registerResourcePrototypes(ServiceProviderInterface* provider)
{
    // Each later resource class takes its place in this table order.
    return Rows(provider, "registerResourcePrototypes", "Resource")
        .add<ResourcePrototypeGenerator, ResourceAnimation>("ResourceAnimation")
        .add<ResourcePrototypeGenerator, ResourceEmitterContainer>("ResourceEmitterContainer")
        .add<ResourcePrototypeGenerator, ResourceFont>("ResourceFont")
        .add<ResourcePrototypeGenerator, ResourceImageDefault>("ResourceImageDefault")
        .add<ResourcePrototypeGenerator, ResourceImageSubstract>("ResourceImageSubstract")
        .add<ResourcePrototypeGenerator, ResourceImageCombineRGBAndAlpha>("ResourceImageCombineRGBAndAlpha")
        .add<ResourcePrototypeGenerator, ResourceImageMultiplyRGBAndAlpha>("ResourceImageMultiplyRGBAndAlpha")
        .add<ResourcePrototypeGenerator, ResourceImageSolid>("ResourceImageSolid")
        .add<ResourcePrototypeGenerator, ResourceMovie>("ResourceMovie")
        .add<ResourcePrototypeGenerator, ResourceVideo>("ResourceVideo")
        .add<ResourcePrototypeGenerator, ResourcePlaylist>("ResourcePlaylist")
        .add<ResourcePrototypeGenerator, ResourceSound>("ResourceSound")
        .add<ResourcePrototypeGenerator, ResourceGlyph>("ResourceGlyph")
        .add<ResourcePrototypeGenerator, ResourceWindow>("ResourceWindow")
        .add<ResourcePrototypeGenerator, ResourceHIT>("ResourceHIT")
        .add<ResourcePrototypeGenerator, ResourceShape>("ResourceShape")
        .add<ResourcePrototypeGenerator, ResourceCursorICO>("ResourceCursorICO")
        .add<ResourcePrototypeGenerator, ResourceCursorSystem>("ResourceCursorSystem")
        .add<ResourcePrototypeGenerator, ResourceInternalObject>("ResourceInternalObject")
        .result();
}

// Registers one generator for the category instead of one per class. It is created before add can
// look at the service, which is why the pointer form of add has to dispose of it when there is no
// service.
bool registerSceneCategory(ServiceProviderInterface* provider)
{
    return Rows(provider, "registerSceneCategory", "Scene")
        .add("", new SceneCategoryGenerator(provider))
        .result();
}
} // namespace Ostrel
