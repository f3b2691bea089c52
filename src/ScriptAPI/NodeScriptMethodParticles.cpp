// The particle emitter's container accessors: scripts get and set the container by its name.

#include "Movie/ParticleEmitter.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "ScriptAPI/NodeScriptResourceAccessor.h"

namespace Ostrel
{
const const_string& NodeScriptMethod::s_getResourceEmitterContainer(ParticleEmitter* emitter)
{
    return getResourceName(*this, emitter, emitter->getResourceEmitterContainer());
}

void NodeScriptMethod::s_setResourceEmitterContainer(ParticleEmitter* emitter, const const_string& name)
{
    setResourceByName(*this, "ParticleEmitter.setResourceEmitterContainer", emitter, name,
                      &ParticleEmitter::setResourceEmitterContainer);
}
} // namespace Ostrel
