#pragma once

namespace Ostrel
{
class ResourceReference;
class ResourceAnimation;
class ResourceEmitterContainer;
class ResourceFont;
class ResourcePlaylist;
class ResourceSound;
class ResourceWindow;
class ResourceVideo;
class ResourceMovie;
class ResourceImageDefault;

// Walks resources by class. Every typed visit passes the resource on to the generic visit by default, so
// a visitor that overrides only the generic visit sees every resource, whatever its class.
//
// A resource class with a typed visit writes OSTREL_RESOURCE_VISITOR_DEFAULT(ItsClass) once in its own
// source file: that defines the typed visit's default, which needs the complete class to reach its
// ResourceReference part. Until a class exists no resource of it can be visited, and a stand-in default
// (ResourceVisitor.cpp) keeps the visitor linkable.
class ResourceVisitor
{
protected:
    // Declared first and defined in ResourceVisitor.cpp alone, so that this object file alone carries the
    // visitor's vtable. A typed visit is defined twice (a weak stand-in and its class's default); were it
    // the first virtual, both object files would carry the vtable and clang's link would fail on the pair.
    virtual ~ResourceVisitor();

public:
    virtual void visit(ResourceReference* resource) = 0;
    virtual void visit(ResourceAnimation* resource);
    virtual void visit(ResourceEmitterContainer* resource);
    virtual void visit(ResourceFont* resource);
    virtual void visit(ResourcePlaylist* resource);
    virtual void visit(ResourceSound* resource);
    virtual void visit(ResourceWindow* resource);
    virtual void visit(ResourceVideo* resource);
    virtual void visit(ResourceMovie* resource);
    virtual void visit(ResourceImageDefault* resource);
};
} // namespace Ostrel

// The default typed visit of a resource class: the generic visit with the same resource.
#define OSTREL_RESOURCE_VISITOR_DEFAULT(Class)                                                               \
    void ::Ostrel::ResourceVisitor::visit(::Ostrel::Class* resource)                                         \
    {                                                                                                        \
        this->visit(static_cast<::Ostrel::ResourceReference*>(resource));                                    \
    }
