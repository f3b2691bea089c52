/*
 * Publishes the particle emitter node to scripts in one chained expression. The two container
 * accessors are bound through the holder, so a script call to them lands in NodeScriptMethod,
 * while the other names lead straight to the emitter's own member functions. The quoted strings
 * are what scripts call, so they can stay the same when a C++ member is renamed.
 */
#include "ScriptAPI/ScriptParticleApi.h"

#include "Movie/ParticleEmitter.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "ScriptAPI/ScriptClassRegistrar.h"

namespace Ostrel
{
// The holder's pointer goes into the two proxy bindings, so it must stay alive until
// unregisterNodeApi has detached it; a holder made just for this call would leave them pointing at
// freed memory. There is no result to test, so the caller learns nothing from a return value.
void registerParticleEmitterClass(NodeScriptMethod* holder)
{
    // Its cast is the one its class wrapper registered.
    receivedClass<ParticleEmitter, Node, Animatable>("ParticleEmitter")
        .def_proxy_member("setResourceEmitterContainer", holder, &NodeScriptMethod::s_setResourceEmitterContainer)
        .def_proxy_member("getResourceEmitterContainer", holder, &NodeScriptMethod::s_getResourceEmitterContainer)
        .def_method("playFromPosition", &ParticleEmitter::playFromPosition)
        .def_method("pause", &ParticleEmitter::pause)
        .def_method("restart", &ParticleEmitter::restart)
        .def_method("setLoop", &ParticleEmitter::setLoop)
        .def_method("getLoop", &ParticleEmitter::getLoop)
        .def_method("setLeftBorder", &ParticleEmitter::setLeftBorder)
        .def_method("setEmitter", &ParticleEmitter::setEmitter)
        .def_method("setEmitterTranslateWithParticle", &ParticleEmitter::setEmitterTranslateWithParticle)
        .def_method("setEmitterRelative", &ParticleEmitter::setEmitterRelative)
        .def_method("setEmitterImage", &ParticleEmitter::setEmitterImage)
        .def_method("removeEmitterImage", &ParticleEmitter::removeEmitterImage)
        .def_method("changeEmitterPolygon", &ParticleEmitter::changeEmitterPolygon)
        .def_method("removeEmitterPolygon", &ParticleEmitter::removeEmitterPolygon)
        .def_method("setStartPosition", &ParticleEmitter::setStartPosition)
        .def_method("getEmitterName", &ParticleEmitter::getEmitterName)
        .def_method("getLeftBorder", &ParticleEmitter::getLeftBorder)
        .def_method("getRightBorder", &ParticleEmitter::getRightBorder)
        .def_method("getDuration", &ParticleEmitter::getDuration)
        .def_method("getEmitterBoundingBox", &ParticleEmitter::getEmitterBoundingBox)
        .def_method("getEmitterPosition", &ParticleEmitter::getEmitterPosition)
        .def_method("setRandomMode", &ParticleEmitter::setRandomMode)
        .def_method("getRandomMode", &ParticleEmitter::getRandomMode);
}
} // namespace Ostrel
