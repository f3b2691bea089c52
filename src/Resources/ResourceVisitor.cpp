#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
// Stand-ins for the typed visits of classes whose source file does not define the default yet (see
// OSTREL_RESOURCE_VISITOR_DEFAULT): weak, so the class's own definition replaces them at link time. No
// resource of such a class can exist, so none of them is ever reached.
#define OSTREL_RESOURCE_VISITOR_STANDIN(Class)                                                               \
    __attribute__((weak)) void ResourceVisitor::visit(Class*) {}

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
