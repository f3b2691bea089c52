#include "Resources/ResourceVisitor.h"

#include <cstdio>

namespace Ostrel
{
ResourceVisitor::~ResourceVisitor() = default;

// Stand-ins for the typed visits of classes whose source file does not define the default yet (see
// OSTREL_RESOURCE_VISITOR_DEFAULT): weak, so the class's own definition replaces them at link time. While
// a class does not exist no resource of it can be visited; a class that exists without the default lands
// here, which says so once on standard error (there is no service provider to log through).
#define OSTREL_RESOURCE_VISITOR_STANDIN(Class)                                                               \
    __attribute__((weak)) void ResourceVisitor::visit(Class*)                                                \
    {                                                                                                        \
        static bool reported = false;                                                                        \
        if (!reported)                                                                                       \
        {                                                                                                    \
            reported = true;                                                                                 \
            std::fprintf(stderr, "ResourceVisitor: " #Class " has no OSTREL_RESOURCE_VISITOR_DEFAULT\n");    \
        }                                                                                                    \
    }

OSTREL_RESOURCE_VISITOR_STANDIN(ResourceAnimation)
OSTREL_RESOURCE_VISITOR_STANDIN(ResourceEmitterContainer)
OSTREL_RESOURCE_VISITOR_STANDIN(ResourceFont)
OSTREL_RESOURCE_VISITOR_STANDIN(ResourcePlaylist)
OSTREL_RESOURCE_VISITOR_STANDIN(ResourceSound)
OSTREL_RESOURCE_VISITOR_STANDIN(ResourceWindow)
OSTREL_RESOURCE_VISITOR_STANDIN(ResourceVideo)
OSTREL_RESOURCE_VISITOR_STANDIN(ResourceMovie)
OSTREL_RESOURCE_VISITOR_STANDIN(ResourceImageDefault)

#undef OSTREL_RESOURCE_VISITOR_STANDIN
} // namespace Ostrel
