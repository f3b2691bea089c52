#pragma once

// The script class of the particle emitter node.

namespace Ostrel
{
class NodeScriptMethod;

// Registers "ParticleEmitter" (bases Node and Animatable) with its own methods and the container accessors
// on the holder in the current module; the node and Animatable classes must be registered before.
void registerParticleEmitterClass(NodeScriptMethod* holder);
} // namespace Ostrel
