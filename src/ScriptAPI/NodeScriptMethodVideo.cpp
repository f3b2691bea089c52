// The resource accessors of video nodes.

#include "Movie/ResourceVideo.h"
#include "Movie/Video.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "ScriptAPI/NodeScriptResourceAccessor.h"

namespace Ostrel
{
const const_string& NodeScriptMethod::s_getResourceVideo(Video* video)
{
    // The video is dereferenced before the helper runs, so it must not be null; its resource may
    // be, since the helper tests only that pointer.
    return getResourceName(*this, video, video->getResourceVideo());
}

void NodeScriptMethod::s_setResourceVideo(Video* video, const const_string& name)
{
    setResourceByName(*this, "Video.setResourceVideo", video, name, &Video::setResourceVideo);
}
} // namespace Ostrel
