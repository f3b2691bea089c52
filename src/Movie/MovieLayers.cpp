// The movie's layer nodes: one node per layer of the resource, of the kind its type names.

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Movie/Movie.h"
#include "Movie/MovieLayerNodes.h"
#include "Movie/ParticleEmitter.h"
#include "Movie/ResourceEmitterContainer.h"
#include "Movie/ResourceSound.h"
#include "Movie/ResourceVideo.h"
#include "Movie/SoundEmitter.h"
#include "Movie/Video.h"
#include "Nodes/Animation.h"
#include "Nodes/HotSpotImage.h"
#include "Nodes/HotSpotShape.h"
#include "Nodes/Sprite.h"
#include "Nodes/TextField.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceHIT.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceImageSolid.h"
#include "Resources/ResourceInternalObject.h"
#include "Resources/ResourceServiceInterface.h"
#include "Resources/ResourceShape.h"
#include "Services/Consts.h"
#include "Services/NodeServiceInterface.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace Ostrel
{
namespace
{
// A layer with this parent gets a node that the movie holds in its table but does not add as a
// child.
constexpr uint32_t SceneEffectParent = 0xFFFFFFFFu;

// The movie resources whose layers are being made, outermost first: a layer that names one of them again
// would make movies without end.
std::vector<const ResourceMovie*>& buildingMovies()
{
    // One list serves all movies, which is how a nested movie sees the ones being built around it.
    static std::vector<const ResourceMovie*> movies;
    return movies;
}

// Keeps a resource on the list for the length of a scope, so each way out of createLayers_, early
// returns included, takes it off again. Scopes nest, so the entry popped is the one this object
// pushed.
class BuildingMovie
{
public:
    explicit BuildingMovie(const ResourceMovie* resource) { buildingMovies().push_back(resource); }
    ~BuildingMovie() { buildingMovies().pop_back(); }
    // A copy would pop a second time for a single push.
    BuildingMovie(const BuildingMovie&) = delete;
    BuildingMovie& operator=(const BuildingMovie&) = delete;

    static bool isBuilding(const ResourceMovie* resource)
    {
        const std::vector<const ResourceMovie*>& movies = buildingMovies();
        return std::find(movies.begin(), movies.end(), resource) != movies.end();
    }
};
} // namespace

// Makes the nodes of all layers, then attaches them, then makes the camera. The movie's resource
// must be set before. A false return undoes nothing: nodes and references made so far stay in the
// movie's tables for its clean-up.
bool Movie::createLayers_()
{
    const ResourceMovie* resource = m_resourceMovie.get();
    const Consts* consts = getService<Consts>(m_serviceProvider);
    // Checked once here, which is why the helpers below use the node and resource services without
    // a null test.
    if (consts == nullptr || getService<NodeServiceInterface>(m_serviceProvider) == nullptr ||
        getService<ResourceServiceInterface>(m_serviceProvider) == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie: '%s' can't create layers without Consts, NodeService and ResourceService",
         getName().c_str());
        return false;
    }
    // When A holds B and B holds A, the list is A, B by the time A comes up again, and it is
    // refused. The test must come before this movie enters itself, or it would find its own entry.
    if (BuildingMovie::isBuilding(resource))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie: '%s' resource '%s' contains itself through its movie layers", getName().c_str(),
         resource->getName().c_str());
        return false;
    }
    // Bounds chains that never repeat a resource. The list holds just the enclosing movies here,
    // so this one is refused once MaxNestedMovies of them are under way.
    if (buildingMovies().size() >= MaxNestedMovies)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie: '%s' resource '%s' nests movies deeper than %u", getName().c_str(), resource->getName().c_str(),
         MaxNestedMovies);
        return false;
    }
    // It needs a name: an unnamed temporary would leave the list at the end of this statement,
    // before any nested movie is made.
    const BuildingMovie building(resource);
    // The table is indexed directly by layer index, so the largest index needs a slot too: a
    // largest index of 3 gives slots 0 to 3. Entries of an index without a layer stay empty.
    m_layerNodes.assign(resource->getMaxLayerIndex() + 1, LayerNode());
    for (const MovieLayer& layer : resource->getLayers())
    {
        if (!createLayerNode_(layer, *consts))
        {
            return false;
        }
    }
    // The highest index first: the lowest is drawn last, on top.
    for (size_t index = m_layerNodes.size(); index-- != 0;)
    {
        // With four entries the loop visits 3, 2, 1 and 0. The test reads the index before
        // lowering it, so the unsigned value is not used after it wraps.
        const LayerNode& entry = m_layerNodes[index];
        if (entry.attached && entry.node)
        {
            addChildren(entry.node.get());
        }
    }
    return createCamera3D_();
}

// Makes the node from the prototype, checks that it is a T and enters it in the table under the
// layer's index, which must lie within the table's size. Null, already logged, means the layer
// failed; after success the table holds the node, so a caller that fails later need not destroy
// it.
template <class T> T* Movie::makeLayerNode_(const MovieLayer& layer, const const_string& prototype)
{
    LayerNode& entry = m_layerNodes[layer.index];
    if (entry.node)
    {
        // A second node under one index would be lost to the table, and with it to every clean-up.
        LOGGER_ERROR(m_serviceProvider)
        ("Movie: '%s' layer '%s' index %u is taken by layer '%s'", getName().c_str(), layer.name.c_str(),
         layer.index, entry.node->getName().c_str());
        return nullptr;
    }
    auto* nodes = getService<NodeServiceInterface>(m_serviceProvider);
    Node* made = static_cast<Node*>(nodes->createNode(prototype));
    // The prototype is chosen by name, so its real kind is known only at run time. Null here means
    // either no node or a node of another kind; the latter is in no table yet and has to be
    // destroyed below.
    T* node = dynamic_cast<T*>(made);
    if (node == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie: '%s' can't create layer_node '%s' prototype '%s'", getName().c_str(), layer.name.c_str(),
         prototype.c_str());
        if (made != nullptr)
        {
            made->destroy();
        }
        return nullptr;
    }
    node->setName(layer.name);
    // Layers start hidden. A MovieInternalObject tells no handler of this, as it holds no object
    // yet.
    node->localHide(true);
    entry.node = node;
    entry.attached = layer.parent != SceneEffectParent;
    // Decided at compile time: for a T without this base the assignment would not compile, so the
    // branch is dropped and the entry keeps its default. The movie can then reach the interface
    // from the table without a cast.
    if constexpr (std::is_base_of_v<Animatable, T>)
    {
        entry.animatable = node;
    }
    if constexpr (std::is_base_of_v<Soundable, T>)
    {
        entry.soundable = node;
    }
    return node;
}

// Null both when the source names no resource and when it names one of another kind. The callers
// here hand the result on untested, so a missing resource does not by itself stop the layer at
// this point.
template <class T> T* Movie::layerResource_(const MovieLayer& layer) const
{
    auto* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    return dynamic_cast<T*>(resources->getResourceReference(layer.source));
}

// The settings shared by the animation, nested movie, video, sound and particle layers.
void Movie::setPlaySettings_(Animatable* animatable, const MovieLayer& layer) const
{
    animatable->setStartInterval(layer.startInterval);
    animatable->setPlayCount(layer.playCount);
    animatable->setStretch(layer.stretch);
}

// An unsupported mode is logged but does not fail the layer: it is drawn as normal blending. The
// message must take two strings, the movie's name and then the layer's.
bool Movie::isBlendAdd_(const MovieLayer& layer, const Consts& consts, const char* message) const
{
    const bool add = layer.blendingMode == consts.c_BlendingModeAdd;
    if (!add && layer.blendingMode != consts.c_BlendingModeNormal)
    {
        LOGGER_ERROR(m_serviceProvider)(message, getName().c_str(), layer.name.c_str());
    }
    return add;
}

// Picks the branch by the layer's type; each makes the node through makeLayerNode_ and then sets
// it up. The prototype is not always the type's own name: text layers use TextField, and image and
// solid layers both use Sprite. Nodes that are looked up by layer name also go into a table of
// their kind. One false stops createLayers_.
bool Movie::createLayerNode_(const MovieLayer& layer, const Consts& consts)
{
    static constexpr const char* BlendingMessage = "Movie: '%s' blending mode not supported '%s'";
    const const_string& type = layer.type;
    auto* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    if (type == consts.c_MovieSlot)
    {
        auto* slot = makeLayerNode_<MovieSlot>(layer, consts.c_MovieSlot);
        if (slot == nullptr)
        {
            return false;
        }
        slot->setMovieName(getName());
        insertNode_(m_slots, layer.name, slot);
        return true;
    }
    if (type == consts.c_MovieSceneEffect)
    {
        auto* effect = makeLayerNode_<MovieSceneEffect>(layer, consts.c_MovieSceneEffect);
        if (effect == nullptr)
        {
            return false;
        }
        // No target is set here, so the effect copies nothing until setTargetNode is called.
        insertNode_(m_sceneEffects, layer.name, effect);
        return true;
    }
    if (type == consts.c_MovieText)
    {
        auto* text = makeLayerNode_<TextField>(layer, consts.c_TextField);
        if (text == nullptr)
        {
            return false;
        }
        // The layer's name doubles as the text key.
        text->setTextByKey(layer.name);
        return true;
    }
    if (type == consts.c_MovieNullObject)
    {
        return makeLayerNode_<Node>(layer, consts.c_Node) != nullptr;
    }
    if (type == consts.c_Image)
    {
        auto* sprite = makeLayerNode_<Sprite>(layer, consts.c_Sprite);
        if (sprite == nullptr)
        {
            return false;
        }
        sprite->setImageResource(layerResource_<ResourceImage>(layer));
        sprite->setBlendAdd(
            isBlendAdd_(layer, consts, "Movie: '%s'  sprite  blending mode not supported '%s'"));
        return true;
    }
    if (type == consts.c_SolidSprite)
    {
        // The solid resource is compiled and held before any node is made; the movie gives the reference
        // back when its layers go.
        ResourceReference* reference = resources->getResource(layer.source);
        auto* solid = dynamic_cast<ResourceImageSolid*>(reference);
        if (solid == nullptr)
        {
            // A resource of another kind was still acquired, and it is not on the movie's list
            // yet, so its reference is given back here.
            if (reference != nullptr)
            {
                reference->decrementReference();
            }
            LOGGER_ERROR(m_serviceProvider)
            ("Movie: '%s' can't compile sprite '%s' imageSolid resource = NULL", getName().c_str(),
             layer.name.c_str());
            return false;
        }
        // Recorded before the node is made, so the reference is not lost if makeLayerNode_ fails.
        m_layerReferences.push_back(solid);
        auto* sprite = makeLayerNode_<Sprite>(layer, consts.c_Sprite);
        if (sprite == nullptr)
        {
            return false;
        }
        // The solid is drawn as the shared white-pixel image, tinted and sized from the solid
        // resource. The tint goes into the local colour, which leaves the personal colour to the
        // key frames.
        sprite->setImageResource(
            dynamic_cast<ResourceImage*>(resources->getResourceReference(consts.c_WhitePixel)));
        sprite->setLocalColor(solid->getColor());
        sprite->setCustomSize(solid->getSize());
        sprite->setBlendAdd(isBlendAdd_(layer, consts, BlendingMessage));
        return true;
    }
    if (type == consts.c_MovieSocketImage)
    {
        auto* socket = makeLayerNode_<HotSpotImage>(layer, consts.c_HotSpotImage);
        if (socket == nullptr)
        {
            return false;
        }
        socket->setResourceHIT(layerResource_<ResourceHIT>(layer));
        // Image and shape sockets share one table.
        insertNode_(m_sockets, layer.name, socket);
        return true;
    }
    if (type == consts.c_MovieSocketShape)
    {
        auto* socket = makeLayerNode_<HotSpotShape>(layer, consts.c_HotSpotShape);
        if (socket == nullptr)
        {
            return false;
        }
        socket->setResourceShape(layerResource_<ResourceShape>(layer));
        insertNode_(m_sockets, layer.name, socket);
        return true;
    }
    if (type == consts.c_Animation)
    {
        auto* animation = makeLayerNode_<Animation>(layer, consts.c_Animation);
        if (animation == nullptr)
        {
            return false;
        }
        animation->setAnimationResource(layerResource_<ResourceAnimation>(layer));
        setPlaySettings_(animation, layer);
        animation->setBlendAdd(isBlendAdd_(layer, consts, BlendingMessage));
        return true;
    }
    if (type == consts.c_Movie || type == consts.c_SubMovie)
    {
        // The nested movie is in the table before its own layers are made, so it can be cleaned up
        // with the others if they fail. Making them comes back to createLayers_, where the nesting
        // checks apply.
        auto* movie = makeLayerNode_<Movie>(layer, consts.c_Movie);
        // A nested movie whose layers could not be made fails this movie too (it said why).
        if (movie == nullptr || !movie->setResourceMovie_(layerResource_<ResourceMovie>(layer)))
        {
            return false;
        }
        setPlaySettings_(movie, layer);
        // Both types play alike; only a sub-movie can be found by its layer name.
        if (type == consts.c_SubMovie)
        {
            insertNode_(m_subMovies, layer.name, movie);
        }
        return true;
    }
    if (type == consts.c_MovieInternalObject)
    {
        ResourceReference* reference = resources->getResource(layer.source);
        // A missing resource does not fail the layer here; the node's _compile reports it later.
        // One of another kind is recorded all the same, so its reference is given back although
        // the cast below yields null.
        if (reference != nullptr)
        {
            m_layerReferences.push_back(reference);
        }
        auto* internal = makeLayerNode_<MovieInternalObject>(layer, consts.c_MovieInternalObject);
        if (internal == nullptr)
        {
            return false;
        }
        // The node asks this movie for its handlers, so without it the compile could not obtain
        // the scripts' object.
        internal->setMovie(this);
        internal->setResourceInternalObject(dynamic_cast<ResourceInternalObject*>(reference));
        insertNode_(m_internals, layer.name, internal);
        return true;
    }
    if (type == consts.c_Video)
    {
        auto* video = makeLayerNode_<Video>(layer, consts.c_Video);
        if (video == nullptr)
        {
            return false;
        }
        video->setResourceVideo(layerResource_<ResourceVideo>(layer));
        setPlaySettings_(video, layer);
        video->setBlendAdd(isBlendAdd_(layer, consts, BlendingMessage));
        return true;
    }
    if (type == consts.c_Sound)
    {
        auto* sound = makeLayerNode_<SoundEmitter>(layer, consts.c_SoundEmitter);
        if (sound == nullptr)
        {
            return false;
        }
        sound->setResourceSound(layerResource_<ResourceSound>(layer));
        setPlaySettings_(sound, layer);
        return true;
    }
    if (type == consts.c_ParticleEmitter)
    {
        auto* emitter = makeLayerNode_<ParticleEmitter>(layer, consts.c_ParticleEmitter);
        if (emitter == nullptr)
        {
            return false;
        }
        emitter->setResourceEmitterContainer(layerResource_<ResourceEmitterContainer>(layer));
        setPlaySettings_(emitter, layer);
        // The emitter loops whatever the layer says; setPlaySettings_ does not touch this flag.
        emitter->setLoop(true);
        emitter->setEmitterTranslateWithParticle(true);
        return true;
    }
    if (type == consts.c_MovieEvent)
    {
        auto* event = makeLayerNode_<MovieEvent>(layer, consts.c_MovieEvent);
        if (event == nullptr)
        {
            return false;
        }
        // A plain pointer, so the resource must outlive its use by the event. No callable is set
        // yet, and until setEvent gives one the forward pass does nothing.
        event->setResourceMovie(m_resourceMovie.get());
        insertNode_(m_events, layer.name, event);
        return true;
    }
    // An unknown type fails the whole movie instead of leaving its layer out.
    LOGGER_ERROR(m_serviceProvider)
    ("Movie: '%s' can't create layer_node '%s' type '%s'", getName().c_str(), layer.source.c_str(),
     layer.type.c_str());
    return false;
}
} // namespace Ostrel
