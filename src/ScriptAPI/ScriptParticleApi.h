#pragma once

// The script class of the particle emitter node.

namespace Ostrel
{
// Registers "ParticleEmitter" (bases Node and Animatable) with its own methods in the current module; the
// node and Animatable classes must be registered before.
void registerParticleEmitterClass();
} // namespace Ostrel
