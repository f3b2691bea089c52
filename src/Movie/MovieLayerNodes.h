#pragma once

#include "Kernel/Core/ConstString.h"
#include "Nodes/Node.h"
#include "Nodes/NodeWeak.h"
#include "Nodes/ResourceHolder.h"

#include <cstdint>

namespace Ostrel
{
class Movie;
class ResourceInternalObject;
class ResourceMovie;
struct MovieLayer;

// The attachment point of a movie: scripts find it by its layer name and add their own nodes to it, and
// the key frames move, show, hide and fade it with everything attached.
class MovieSlot : public Node
{
public:
    MovieSlot() = default;

    // The owning movie's name, told in the line of a slot destroyed with script nodes still on it.
    void setMovieName(const const_string& name) { m_movieName = name; }
    const const_string& getMovieName() const { return m_movieName; }

protected:
    // Script nodes still attached are logged one by one and detached, not destroyed: they belong to the
    // scripts and survive the movie without a parent.
    bool _destroy() override;
    // Hides the slot with its whole subtree, so the layer's show and hide reach the attached nodes.
    void _localHide(bool value) override;
    // The key-frame colour and opacity become the local ones, so they reach the attached nodes.
    void _setPersonalColor(const ColourValue& colour) override;
    void _setPersonalAlpha(float alpha) override;

private:
    const_string m_movieName;
};

// A layer whose key frames pose the movie's scene layer instead of a node of the movie: every change of
// its transformation or colour is copied onto its target. It is held by the movie without being its
// child.
class MovieSceneEffect : public Node
{
public:
    MovieSceneEffect() = default;

    // Null stops the copying.
    void setTargetNode(Node* node);
    Node* getTargetNode() const { return m_target.get(); }

protected:
    // Copies the local transformation onto the target.
    void _invalidateWorldMatrix() override;
    // Copies the local and the personal colour onto the target.
    void _invalidateColor() override;

private:
    NodeWeak m_target;
};

// A layer standing for an object the scripts own: its compile asks the movie's "onMovieGetInternal" for
// the object named by its internal-object resource, and its activation, deactivation and hiding are told
// to the movie's handlers with the object.
class MovieInternalObject : public Node
{
public:
    MovieInternalObject() = default;

    void setMovie(Movie* movie);
    Movie* getMovie() const;
    // Held without compiling it; the compile takes the reference.
    void setResourceInternalObject(ResourceInternalObject* resource);
    ResourceInternalObject* getResourceInternalObject() const { return m_resourceInternalObject.get(); }
    // The scripts' object while compiled (borrowed), else null.
    PyObject* getInternalObject() const { return m_internalObject; }

protected:
    bool _destroy() override;
    bool _activate() override;
    void _deactivate() override;
    bool _compile() override;
    void _release() override;
    void _localHide(bool value) override;

private:
    // The owning movie's handler of the event, or null.
    PyObject* movieEvent_(int32_t event) const;
    void releaseInternalObject_();

    ResourceHolder<ResourceInternalObject> m_resourceInternalObject;
    // The owning movie, not owned; a handle, because scripts may take the node out of its movie.
    NodeWeak m_movie;
    // One reference held from compile to release.
    PyObject* m_internalObject = nullptr;
};

// A movie layer node the movie's forward pass hands its frame range to.
class MovieNodeExtra : public Node
{
public:
    // `time` is the time the pass was given; `begin` the frame before the step, `end` the frame after it.
    // `first` tells the first forward step after a play or a loop restart, whose range starts at the frame
    // the movie started from rather than past it.
    virtual void movieForwardUpdate(float time, uint32_t begin, uint32_t end, const MovieLayer& layer,
                                    bool first) = 0;
};

// A layer that calls a script callable when the movie's playback reaches the layer's first frame.
class MovieEvent : public MovieNodeExtra
{
public:
    MovieEvent() = default;
    // Releases the callable.
    ~MovieEvent();

    // Releases the old callable and holds the new one (null removes it).
    void setEvent(PyObject* callable);
    PyObject* getCallback() const { return m_callback; }
    // The owning movie's resource, not owned: the key frames the position comes from.
    void setResourceMovie(ResourceMovie* resource) { m_resourceMovie = resource; }
    ResourceMovie* getResourceMovie() const { return m_resourceMovie; }

    // Calls the callable with the position of the layer's key frame at its first frame f (the layer's own
    // frame 0), once per pass
    // over f: for begin < f <= end, and for f = begin only on a first step.
    void movieForwardUpdate(float time, uint32_t begin, uint32_t end, const MovieLayer& layer,
                            bool first) override;

private:
    PyObject* m_callback = nullptr;
    ResourceMovie* m_resourceMovie = nullptr;
};
} // namespace Ostrel
