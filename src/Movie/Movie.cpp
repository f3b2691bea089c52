/*
 * Turns the layers of a movie resource into nodes and prepares them for playback. Setting a
 * resource rebuilds the layer table, the maps from names to nodes and the optional camera;
 * compiling then reads the frame range of each layer, applies its first frame and links it to its
 * parent layer, and releasing takes the links away again. Look-ups by name search the movie's own
 * sorted maps first and then the nested movies. clearLayers_ empties the table, the maps and the
 * references together, so that none outlives the others.
 */
#include "Movie/Movie.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Movie/MovieLayerNodes.h"
#include "Nodes/Camera3D.h"
#include "Nodes/HotSpot.h"
#include "Nodes/Layer.h"
#include "Nodes/Soundable.h"
#include "Resources/ResourceReference.h"
#include "Services/Consts.h"
#include "Services/NodeServiceInterface.h"

#include <algorithm>

namespace Ostrel
{
namespace
{
// Two parent values that are not looked up in the node table: updateParent_ applies the first
// frame of such a layer and then leaves its relation as it is.
constexpr uint32_t NoParent = 0;
constexpr uint32_t SceneEffectParent = 0xFFFFFFFFu;
} // namespace

// Rounds to the nearest frame by adding a half and cutting off the fraction. With a frame duration
// of 40, time 90 gives 2.25 + 0.5 = 2.75, so frame 2, and time 100 gives 2.5 + 0.5 = 3, so frame
// 3.
uint32_t movieFrameIndex(float time, float frameDuration)
{
    const float frames = time / frameDuration + 0.5f;
    // Written as a negated comparison so that NaN, from 0 divided by 0, lands here as well: NaN
    // fails every ordered comparison, and converting it or a value of -1 or below to an unsigned
    // integer is undefined.
    if (!(frames >= 0.f))
    {
        return 0;
    }
    // The bound is 2 to the power of 32, the first value that no longer fits. A positive time
    // divided by a zero duration is infinity and ends here too, as the largest index.
    if (!(frames < 4294967296.f))
    {
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(frames));
}

// --- Resource and layer table ---

void Movie::setResourceMovie(ResourceMovie* resource)
{
    setResourceMovie_(resource);
}

bool Movie::setResourceMovie_(ResourceMovie* resource)
{
    // Setting the resource that is already there keeps the nodes and the compiled state; going on
    // would destroy and rebuild every layer. Null on an empty movie also ends here and counts as
    // success.
    if (m_resourceMovie.get() == resource)
    {
        return true;
    }
    // The resource has to be in place before createLayers_, which takes no argument. With null the
    // old layers are only cleared, and that is a success.
    m_resourceMovie.set(resource);
    clearLayers_();
    bool made = true;
    if (resource != nullptr && !createLayers_())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie.setResourceMovie: '%s' can't create layer '%s'", getName().c_str(),
         resource->getName().c_str());
        // Nothing of a half-made movie stays: the nodes made so far, children or not, go with the table.
        clearLayers_();
        m_resourceMovie.set(nullptr);
        made = false;
    }
    // Also after a failure: a compiled movie must not stay compiled without its resource.
    recompile();
    return made;
}

// Null means either an index beyond the table or a handle whose node is gone, so callers test the
// result even for an index taken from the resource.
Node* Movie::getLayerNode(uint32_t index) const
{
    return index < m_layerNodes.size() ? m_layerNodes[index].node.get() : nullptr;
}

Camera3D* Movie::getMovieCamera() const
{
    return static_cast<Camera3D*>(m_movieCamera.get());
}

void Movie::clearLayers_()
{
    // A nested movie's nodes go with it; handles of nodes already gone are empty.
    for (LayerNode& entry : m_layerNodes)
    {
        if (Node* node = entry.node.get(); node != nullptr)
        {
            // The handle is emptied before destroy(), so that a look-up made while the node is
            // being taken down finds nothing at this index.
            entry.node.reset(nullptr);
            node->destroy();
        }
    }
    m_layerNodes.clear();
    m_slots.clear();
    m_subMovies.clear();
    m_sockets.clear();
    m_events.clear();
    m_sceneEffects.clear();
    m_internals.clear();
    if (Node* camera = m_movieCamera.get(); camera != nullptr)
    {
        m_movieCamera.reset(nullptr);
        camera->destroy();
    }
    // The list is moved into a local first, so the member is already empty while the references
    // are given back and a second call can't give one back twice. This comes last, after the nodes
    // have been destroyed.
    std::vector<ResourceReference*> references;
    references.swap(m_layerReferences);
    for (ResourceReference* reference : references)
    {
        reference->decrementReference();
    }
}

// A resource without a camera is a success, and getMovieCamera() then returns null. On failure
// nothing has been stored or attached yet.
bool Movie::createCamera3D_()
{
    const ResourceMovie* resource = m_resourceMovie.get();
    if (!resource->hasCamera3D())
    {
        return true;
    }
    auto* nodes = getService<NodeServiceInterface>(m_serviceProvider);
    const Consts* consts = getService<Consts>(m_serviceProvider);
    // A missing service, a node that wasn't created and a node of another type all end as null and
    // share the one error path below.
    auto* camera = nodes != nullptr && consts != nullptr
                       ? dynamic_cast<Camera3D*>(static_cast<Node*>(nodes->createNode(consts->c_Camera3D)))
                       : nullptr;
    if (camera == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Movie: '%s' can't create camera 3d", getName().c_str());
        return false;
    }
    const MovieLayerCamera3D& record = resource->getCamera3D();
    camera->setName(getName());
    camera->setCameraPosition(record.cameraPosition);
    camera->setCameraInterest(record.cameraInterest);
    camera->setCameraFOV(record.cameraFOV);
    camera->setCameraAspect(record.cameraAspect);
    camera->setViewport(Viewport(gx::vec2f(0.f, 0.f), gx::vec2f(record.width, record.height)));
    m_movieCamera = camera;
    addChildren(camera);
    return true;
}

// --- Node hooks ---

bool Movie::_destroy()
{
    if (!Node::_destroy())
    {
        return false;
    }
    // The children went with the node; what the table still holds are the nodes that never were
    // children, and the references the layers took.
    clearLayers_();
    return true;
}

bool Movie::_activate()
{
    if (!Node::_activate())
    {
        return false;
    }
    const ResourceMovie* resource = m_resourceMovie.get();
    if (resource != nullptr)
    {
        // Null if the resource has no camera; the layers marked as three-dimensional are then
        // given null as their render camera.
        const RenderCameraInterface* camera = getMovieCamera();
        for (const MovieLayer& layer : resource->getLayers())
        {
            Node* node = (layer.state & MOVIE_LAYER_THREED) != 0 ? getLayerNode(layer.index) : nullptr;
            if (node != nullptr)
            {
                node->setRenderCamera(camera);
            }
        }
    }
    // The scene layer may have changed since the compile.
    setSceneEffectTargets_(getLayer());
    return true;
}

void Movie::_deactivate()
{
    // Playback stops before the base class deactivates the node, and the effects let go of the
    // scene layer, which _activate looks up afresh.
    stop();
    setSceneEffectTargets_(nullptr);
    Node::_deactivate();
}

void Movie::_setEventListener(PyObject* listener)
{
    Node::_setEventListener(listener);
    registerEvent(EVENT_MOVIE_GET_INTERNAL, "onMovieGetInternal", listener);
    registerEvent(EVENT_MOVIE_HIDE_INTERNAL, "onMovieHideInternal", listener);
    registerEvent(EVENT_MOVIE_ACTIVATE_INTERNAL, "onMovieActivateInternal", listener);
    registerEvent(EVENT_MOVIE_DEACTIVATE_INTERNAL, "onMovieDeactivateInternal", listener);
    registerEvent(EVENT_MOVIE_END, "onMovieEnd", listener);
}

void Movie::_localHide(bool value)
{
    hide(value);
}

void Movie::_setPersonalColor(const ColourValue& colour)
{
    setLocalColor(colour);
}

void Movie::_setPersonalAlpha(float alpha)
{
    setLocalAlpha(alpha);
}

// Null detaches the effects. The cast is unchecked, so m_sceneEffects must hold nothing but
// MovieSceneEffect nodes.
void Movie::setSceneEffectTargets_(Node* target)
{
    for (const NamedNode& effect : m_sceneEffects)
    {
        if (Node* node = effect.node.get(); node != nullptr)
        {
            static_cast<MovieSceneEffect*>(node)->setTargetNode(target);
        }
    }
}

// --- Compile and release ---

bool Movie::_compile()
{
    ResourceMovie* resource = m_resourceMovie.get();
    if (resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Movie::_compile: '%s' can't setup resource", getName().c_str());
        return false;
    }
    // The resource is compiled before its frame pack is asked for, and each compile() that
    // succeeds here is matched by a release(), either on the failure path below or in _release().
    if (!m_resourceMovie.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie::_compile '%s' movie resource %s not compile", getName().c_str(),
         resource->getName().c_str());
        return false;
    }
    // The frames of every layer, read once for the playback's passes.
    const MovieFramePackInterface* pack = resource->getFramePack();
    const float frameDuration = resource->getFrameDuration();
    m_layerTimes.clear();
    m_layerTimes.reserve(resource->getLayers().size());
    for (const MovieLayer& layer : resource->getLayers())
    {
        // With a frame duration of 40, a layer from 80 to 400 gets the frames 2 and 10. The last
        // field points into the resource's frame pack, so these entries have to be cleared before
        // the resource is released. It is null for a layer without frames in the pack.
        m_layerTimes.push_back(
            {movieFrameIndex(layer.in, frameDuration), movieFrameIndex(layer.out, frameDuration), layer.state,
             layer.index,
             pack != nullptr && pack->hasLayer(layer.index) ? &pack->getLayer(layer.index) : nullptr});
    }
    for (const LayerNode& entry : m_layerNodes)
    {
        // The animatable is a plain pointer kept beside the handle, so it is used only while the
        // handle still finds its node.
        if (entry.animatable != nullptr && entry.node)
        {
            entry.animatable->setReverse(getReverse());
        }
    }
    setSceneEffectTargets_(getLayer());
    if (!updateParent_())
    {
        LOGGER_ERROR(m_serviceProvider)("Movie: '%s' can't setup layer parents", getName().c_str());
        // The layers ahead of the failing one are already linked, so the links are undone first,
        // while the layer list can still be read.
        resetParents_();
        m_layerTimes.clear();
        m_resourceMovie.release();
        return false;
    }
    return true;
}

// Undoes _compile in reverse: the links are reset by walking the resource's layers, then the
// entries that point into its frame pack go, and the resource is released last.
void Movie::_release()
{
    resetParents_();
    m_layerTimes.clear();
    m_resourceMovie.release();
}

// Puts each layer into its frame 0 and then links it to its parent. A parent may stand later in
// the list than its child, because the node table is complete before the compile begins.
bool Movie::updateParent_()
{
    const ResourceMovie* resource = m_resourceMovie.get();
    for (const MovieLayer& layer : resource->getLayers())
    {
        // A layer without a node, or whose node is gone, is passed over and doesn't fail the
        // compile; only a layer that names it as parent does.
        if (layer.index >= m_layerNodes.size() || !m_layerNodes[layer.index].node)
        {
            continue;
        }
        const LayerNode& entry = m_layerNodes[layer.index];
        MovieKeyFrame frame;
        if (!resource->getFrame(layer, 0, frame))
        {
            return false;
        }
        applyFrame_(layer.state, entry, frame);
        if (layer.parent == NoParent || layer.parent == SceneEffectParent)
        {
            continue;
        }
        Node* parent = getLayerNode(layer.parent);
        if (parent == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Movie::updateParent_ %s invalid parent node %d", getName().c_str(),
             static_cast<int>(layer.parent));
            return false;
        }
        Node* node = entry.node.get();
        node->setRelationTransformation(parent);
        // The transformation refuses a parent that hangs under the node itself (logged there).
        if (node->getRelationTransformation() != static_cast<Transformation3D*>(parent))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Movie::updateParent_ %s layer '%s' parent %u leads back to the layer", getName().c_str(),
             layer.name.c_str(), layer.parent);
            return false;
        }
    }
    return true;
}

// Gives each layer that names a parent the transformation of its parent in the node tree again, or
// null if it has none. It doesn't depend on how far the linking got, so it also serves after a
// failure halfway.
void Movie::resetParents_()
{
    const ResourceMovie* resource = m_resourceMovie.get();
    if (resource == nullptr)
    {
        return;
    }
    for (const MovieLayer& layer : resource->getLayers())
    {
        Node* node = layer.parent != NoParent ? getLayerNode(layer.index) : nullptr;
        if (node != nullptr)
        {
            Node* parent = node->getParent();
            node->setRelationTransformation(parent != nullptr ? static_cast<Transformation3D*>(parent)
                                                              : nullptr);
        }
    }
}

// --- Look-ups by layer name ---

void Movie::insertNode_(TMapNodes& map, const const_string& name, Node* node)
{
    // The map is a vector kept sorted by name. The position found is the first entry not less than
    // the name, so it serves both the duplicate test and the insertion: with A and C present, B
    // finds C and goes in before it.
    auto at =
        std::lower_bound(map.begin(), map.end(), name,
                         [](const NamedNode& entry, const const_string& key) { return entry.name < key; });
    // The first layer of a name keeps it.
    if (at != map.end() && at->name == name)
    {
        return;
    }
    NamedNode entry;
    entry.name = name;
    entry.node = node;
    map.insert(at, entry);
}

// A binary search that needs the same ordering as insertNode_. Null means an unknown name or a
// node that is already gone.
Node* Movie::findNode_(const TMapNodes& map, const const_string& name)
{
    auto at =
        std::lower_bound(map.begin(), map.end(), name,
                         [](const NamedNode& entry, const const_string& key) { return entry.name < key; });
    return at != map.end() && at->name == name ? at->node.get() : nullptr;
}

// Calls `visit` for each directly nested movie in layer order until it returns true. Deeper levels
// are reached only if the visitor recurses.
template <class F> void Movie::forNestedMovies_(F&& visit) const
{
    const ResourceMovie* resource = m_resourceMovie.get();
    if (resource == nullptr)
    {
        return;
    }
    for (const MovieLayer& layer : resource->getLayers())
    {
        // Layers flagged as sub movies are left out, so a name inside one isn't found from here;
        // the caller gets the sub movie first and asks that.
        if ((layer.state & MOVIE_LAYER_MOVIE) == 0 || (layer.state & MOVIE_LAYER_SUB_MOVIE) != 0)
        {
            continue;
        }
        if (Node* node = getLayerNode(layer.index); node != nullptr)
        {
            if (visit(static_cast<const Movie*>(node)))
            {
                return;
            }
        }
    }
}

// The member pointer selects the map, and the same one is searched at every depth. The movie's own
// entry wins over a nested one, and among nested movies the first in layer order wins, together
// with everything below it.
Node* Movie::findLayerNode_(TMapNodes Movie::*map, const const_string& name) const
{
    if (Node* node = findNode_(this->*map, name); node != nullptr)
    {
        return node;
    }
    Node* found = nullptr;
    forNestedMovies_(
        [&](const Movie* nested)
        {
            found = nested->findLayerNode_(map, name);
            return found != nullptr;
        });
    return found;
}

// The look-ups need a resource, not a compiled movie, since the maps are filled together with the
// layers. The format receives the movie's name first and the requested name second.
bool Movie::hasResource_(const char* format, const const_string& name) const
{
    if (m_resourceMovie.get() != nullptr)
    {
        return true;
    }
    LOGGER_ERROR(m_serviceProvider)(format, getName().c_str(), name.c_str());
    return false;
}

Node* Movie::getMovieSlot(const const_string& name)
{
    if (!hasResource_("Movie.getMovieSlot %s invalid not compile", name))
    {
        return nullptr;
    }
    Node* slot = findLayerNode_(&Movie::m_slots, name);
    if (slot == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie::getMovieSlot: %s not found slot %s", getName().c_str(), name.c_str());
    }
    return slot;
}

// Unlike getMovieSlot, a missing name is an ordinary answer here and isn't logged; a missing
// resource still is.
bool Movie::hasMovieSlot(const const_string& name)
{
    return hasResource_("Movie.hasMovieSlot %s invalid not compile", name) &&
           findLayerNode_(&Movie::m_slots, name) != nullptr;
}

HotSpot* Movie::getSocket(const const_string& name)
{
    if (!hasResource_("Movie.getSocket %s invalid not compile %s", name))
    {
        return nullptr;
    }
    Node* socket = findLayerNode_(&Movie::m_sockets, name);
    if (socket == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie::getSocket: %s not found slot %s", getName().c_str(), name.c_str());
    }
    // The cast is unchecked and relies on m_sockets holding only HotSpot nodes; null passes
    // through it unchanged.
    return static_cast<HotSpot*>(socket);
}

bool Movie::hasSocket(const const_string& name)
{
    return hasResource_("Movie.hasSocket %s invalid not compile", name) &&
           findLayerNode_(&Movie::m_sockets, name) != nullptr;
}

Movie* Movie::getSubMovie(const const_string& name)
{
    if (!hasResource_("Movie::getSubMovie %s invalid not compile", name))
    {
        return nullptr;
    }
    Node* movie = findLayerNode_(&Movie::m_subMovies, name);
    if (movie == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie::getSubMovie: %s not found submovie %s", getName().c_str(), name.c_str());
    }
    return static_cast<Movie*>(movie);
}

bool Movie::hasSubMovie(const const_string& name)
{
    return hasResource_("Movie.hasSubMovie %s invalid not compile", name) &&
           findLayerNode_(&Movie::m_subMovies, name) != nullptr;
}

bool Movie::setMovieEvent(const const_string& name, PyObject* callable)
{
    if (!hasResource_("Movie.setMovieEvent %s invalid not compile", name))
    {
        return false;
    }
    Node* event = findLayerNode_(&Movie::m_events, name);
    if (event == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Movie::setMovieEvent: %s not found event %s", getName().c_str(), name.c_str());
        return false;
    }
    static_cast<MovieEvent*>(event)->setEvent(callable);
    return true;
}

bool Movie::hasMovieEvent(const const_string& name)
{
    return hasResource_("Movie.hasMovieEvent %s invalid not compile", name) &&
           findLayerNode_(&Movie::m_events, name) != nullptr;
}

// Goes through the movie's own sockets in map order and then recurses. A socket in a nested movie
// is visited even if its name also occurs here, although getSocket would return only the outer
// one.
void Movie::visitSockets_(VisitorMovieSocket* visitor) const
{
    for (const NamedNode& socket : m_sockets)
    {
        if (Node* node = socket.node.get(); node != nullptr)
        {
            visitor->visit(socket.name, static_cast<HotSpot*>(node));
        }
    }
    forNestedMovies_(
        [visitor](const Movie* nested)
        {
            nested->visitSockets_(visitor);
            // False keeps the walk going, so every nested movie is visited.
            return false;
        });
}

bool Movie::visitSockets(VisitorMovieSocket* visitor)
{
    if (m_resourceMovie.get() == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Movie.visitSockets %s invalid not compile", getName().c_str());
        return false;
    }
    // A null visitor is accepted and visits nothing; the result tells only whether there is a
    // resource.
    if (visitor != nullptr)
    {
        visitSockets_(visitor);
    }
    return true;
}
} // namespace Ostrel
