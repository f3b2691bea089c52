// The resource accessors of sound emitters.

#include "Movie/ResourceSound.h"
#include "Movie/SoundEmitter.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "ScriptAPI/NodeScriptResourceAccessor.h"

namespace Ostrel
{
const const_string& NodeScriptMethod::s_getResourceSound(SoundEmitter* emitter)
{
    return getResourceName(*this, emitter, emitter->getResourceSound());
}

void NodeScriptMethod::s_setResourceSound(SoundEmitter* emitter, const const_string& name)
{
    // The type parameter R is deduced from the setter's argument, so passing this member pointer
    // alone decides which resource class the name must resolve to.
    setResourceByName(*this, "SoundEmitter.setResourceSound", emitter, name, &SoundEmitter::setResourceSound);
}
} // namespace Ostrel
