#pragma once

#include "Kernel/Core/ConstString.h"
#include "Movie/ResourceMovie.h"
#include "Nodes/Animatable.h"
#include "Nodes/Node.h"
#include "Nodes/NodeWeak.h"
#include "Nodes/ResourceHolder.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
class Camera3D;
class Consts;
class HotSpot;
class MovieEvent;
class ResourceReference;
class Soundable;
struct MovieKeyFrame;

// The frame index of a movie time: the whole part of time / frame duration + 0.5, as an unsigned 32-bit
// value (0 for a negative or not-a-number result, the largest value past it).
uint32_t movieFrameIndex(float time, float frameDuration);

// What `Movie::visitSockets` hands every socket to.
class VisitorMovieSocket
{
public:
    virtual void visit(const const_string& name, HotSpot* hotspot) = 0;

protected:
    ~VisitorMovieSocket() = default;
};

// The node that plays a movie resource. For every layer of the resource it makes one node of the kind
// the layer's type names (sprites, animations, videos, sound and particle emitters, text fields, hot spots,
// nested movies, slots, scene effects, internal objects, events), named after the layer and locally
// hidden, keeps it in a table by layer index and makes it a child (all but scene effects, which pose the
// movie's scene layer instead); its compile links each layer's transformation under its parent layer's
// node. Scripts reach slots, sockets, sub-movies and events by layer name, also inside nested "Movie"
// layers (not inside "SubMovie" ones).
class Movie : public Node, public Animatable
{
public:
    // Nested movies are made depth first, one call chain per level: a chain of movies deeper than this
    // (distinct movies, each the layer of the one before) is refused before it ends the stack.
    static constexpr uint32_t MaxNestedMovies = 64;

    // One entry of the layer table: the layer node (a handle, emptied if the node dies elsewhere), whether
    // it is a child of the movie, and its play state and volume parts when it has them.
    struct LayerNode
    {
        NodeWeak node;
        Animatable* animatable = nullptr;
        Soundable* soundable = nullptr;
        bool attached = false;
    };

    Movie() = default;

    // The same resource does nothing. Otherwise the new one is held, the old layer nodes go, and the new
    // ones are made; a movie whose layers could not all be made holds no resource and no layer node
    // (logged). Then the node is compiled again when it was compiled.
    void setResourceMovie(ResourceMovie* resource);
    ResourceMovie* getResourceMovie() const { return m_resourceMovie.get(); }

    // By layer name: in this movie, then in its nested "Movie" layers in layer order. The get and set
    // operations log a name found nowhere; every one logs a movie without a resource.
    Node* getMovieSlot(const const_string& name);
    bool hasMovieSlot(const const_string& name);
    HotSpot* getSocket(const const_string& name);
    bool hasSocket(const const_string& name);
    Movie* getSubMovie(const const_string& name);
    bool hasSubMovie(const const_string& name);
    // Stores the callable (null removes it) in the event layer of the name.
    bool setMovieEvent(const const_string& name, PyObject* callable);
    bool hasMovieEvent(const const_string& name);
    // Every socket of this movie in name order, then those of the nested "Movie" layers; false (logged)
    // without a resource.
    bool visitSockets(VisitorMovieSocket* visitor);

    // The layer table: one entry per layer index from 0 to the resource's largest.
    const std::vector<LayerNode>& getLayerNodes() const { return m_layerNodes; }
    // The node of a layer index, or null.
    Node* getLayerNode(uint32_t index) const;
    // The camera made from the resource's 3D camera, or null.
    Camera3D* getMovieCamera() const;
    // The playback's frame index and the milliseconds spent in that frame.
    uint32_t getCurrentFrame() const { return m_currentFrame; }
    float getFrameTiming() const { return m_frameTiming; }

protected:
    // Also destroys the layer nodes that are not children (scene effects) and gives back the references
    // the layers took.
    bool _destroy() override;
    // The node's activation, then the 3D camera to the 3D layers and the scene layer to the scene
    // effects.
    bool _activate() override;
    // Stops the movie and takes the scene effects off the scene layer, then the node's deactivation.
    void _deactivate() override;
    void _update(float current, float timing) override;
    // The node's handlers, then "onMovieGetInternal", "onMovieHideInternal", "onMovieActivateInternal",
    // "onMovieDeactivateInternal" and "onMovieEnd".
    void _setEventListener(PyObject* listener) override;

    // A movie draws nothing of its own: its local hide hides it whole.
    void _localHide(bool value) override;
    // The personal colour and alpha become the local ones, so that they reach every layer node.
    void _setPersonalColor(const ColourValue& colour) override;
    void _setPersonalAlpha(float alpha) override;

    // The resource's reference, the reverse flag to the playing layers, the scene layer to the scene
    // effects, every layer posed at its frame 0 and linked under its parent layer.
    bool _compile() override;
    // Every linked layer goes back under its own parent; the reference is given back.
    void _release() override;

    // --- The play state's hooks. ---
    void _setTiming(float timing) override;
    float _getTiming() const override;
    void _setSpeedFactor(float factor) override;
    void _setFirstFrame() override;
    void _setLastFrame() override;
    void _setReverse(bool reverse) override;
    bool _play(float time) override;
    bool _restart(float time, uint32_t playId) override;
    void _stop(uint32_t playId) override;
    void _end(uint32_t playId) override;
    bool _interrupt(uint32_t playId) override;

private:
    // A layer's first and last-plus-one frames and its key frames, kept while compiled.
    struct LayerTimes
    {
        uint32_t in;
        uint32_t out;
        // The layer's state bits and index, beside them for the passes.
        uint32_t state;
        uint32_t index;
        const MovieFramePackLayer* keys;
    };

    struct NamedNode
    {
        const_string name;
        NodeWeak node;
    };
    using TMapNodes = std::vector<NamedNode>;

    // setResourceMovie, answering whether the layers were made.
    bool setResourceMovie_(ResourceMovie* resource);
    bool createLayers_();
    // Makes the node of one layer; false (logged) when the type is unknown or a set-up step failed.
    bool createLayerNode_(const MovieLayer& layer, const Consts& consts);
    // A node of the prototype, named after the layer, locally hidden and put in the table; null (logged)
    // when none could be made or it is not a T.
    template <class T> T* makeLayerNode_(const MovieLayer& layer, const const_string& prototype);
    // The resource of the layer's source without compiling it or taking a reference, when it is a T.
    template <class T> T* layerResource_(const MovieLayer& layer) const;
    void setPlaySettings_(Animatable* animatable, const MovieLayer& layer) const;
    // Whether the layer blends additively ("BlendingModeAdd"); any mode but that and "BlendingModeNormal"
    // logs `message` and blends normally.
    bool isBlendAdd_(const MovieLayer& layer, const Consts& consts, const char* message) const;
    bool createCamera3D_();
    void clearLayers_();
    bool updateParent_();
    // Every layer with a parent goes back under its own parent node.
    void resetParents_();
    void setSceneEffectTargets_(Node* target);
    // Poses the layer node of the state bits at a key frame: transformation, opacity and, for sound
    // layers, volume.
    void applyFrame_(uint32_t state, const LayerNode& entry, const MovieKeyFrame& frame);

    // --- Playback ---
    // "onMovieEnd" with the movie, the run's id and whether it reached its end.
    void raiseMovieEnd_(uint32_t playId, bool ended);
    // Stops every playing layer that is not timed by its remap table.
    void stopAnimation_();
    // The frame a forward run ends at: the interval's end, the loop segment's end or the last frame.
    uint32_t lastFrame_() const;
    // Whether scripts called meanwhile replaced the resource or released the movie.
    bool changed_(const ResourceMovie* resource) const;
    // Whether a run still plays on the same resource after scripts were called.
    bool stillPlaying_(const ResourceMovie* resource) const;
    void updateForward_(float current);
    void updateBackward_();
    // The layer's table entry when it has a node, else null.
    const LayerNode* layerEntry_(const MovieLayer& layer) const;
    // The frames of the layer at `position` of the resource's list.
    LayerTimes layerTimes_(size_t position, const MovieLayer& layer) const;
    // Poses the layer at its own frame, from its kept key frames when they have it; false (logged by the
    // resource) when the frame does not exist.
    bool applyLayerFrame_(const MovieFramePackLayer* keys, const MovieLayer& layer, const LayerNode& entry,
                          uint32_t frameIndex);
    // Times a remapped layer from its table at its own frame, when the table has it.
    void setRemapTiming_(const MovieLayer& layer, const LayerNode& entry, uint32_t frameIndex);
    // Stops a playing layer, seeks it and plays it again.
    void restartLayer_(const LayerNode& entry, float time, float playTime);
    // Stops a playing layer at the time.
    void stopLayerAt_(const LayerNode& entry, float time);
    // The passes over the layers for a step from frame `begin` to frame `end`.
    void updateForwardFrame_(float time, uint32_t begin, uint32_t end);
    void updateForwardFrameNode_(const LayerTimes& times, const MovieLayer& layer, const LayerNode& entry,
                                 uint32_t begin, uint32_t end);
    void updateBackwardFrame_(uint32_t begin, uint32_t end);
    // Poses every layer at the current frame after a seek, starting and stopping nothing.
    void updateTiming_();
    // Poses and starts the layers alive at the current frame when a run starts or restarts.
    void updateAnimatablePlay_();

    static void insertNode_(TMapNodes& map, const const_string& name, Node* node);
    static Node* findNode_(const TMapNodes& map, const const_string& name);
    // The node of the name in this movie's map, then in the nested "Movie" layers' maps; no line.
    Node* findLayerNode_(TMapNodes Movie::*map, const const_string& name) const;
    // Whether the movie has a resource; else the line of the operation.
    bool hasResource_(const char* format, const const_string& name) const;
    void visitSockets_(VisitorMovieSocket* visitor) const;
    // The nested "Movie" layer nodes, in layer order.
    template <class F> void forNestedMovies_(F&& visit) const;

    ResourceHolder<ResourceMovie> m_resourceMovie;
    NodeWeak m_movieCamera;
    std::vector<LayerNode> m_layerNodes;
    TMapNodes m_slots;
    TMapNodes m_subMovies;
    TMapNodes m_sockets;
    TMapNodes m_events;
    TMapNodes m_sceneEffects;
    TMapNodes m_internals;
    // The references the layers took with the resource service's getResource ("SolidSprite" and
    // "MovieInternalObject" sources), given back when the layers go.
    std::vector<ResourceReference*> m_layerReferences;
    // One entry per layer of the resource's list while compiled.
    std::vector<LayerTimes> m_layerTimes;
    float m_frameTiming = 0.f;
    uint32_t m_playIterator = 0;
    uint32_t m_currentFrame = 0;
    // The next forward step is the first of a run (after a play or a loop restart): an event on the frame
    // the run starts from fires for it.
    bool m_firstStep = false;
};
} // namespace Ostrel
