#pragma once

namespace Ostrel
{
class NodeScriptMethod;

// Registers "Movie" (bases Node and Animatable) with its look-ups by layer name and its node script
// functions on the holder.
void registerMovieClass(NodeScriptMethod* holder);
// Registers "MovieSlot" and "MovieInternalObject" (base Node), which have no methods of their own.
void registerMovieSlotClass();
void registerMovieInternalObjectClass();
} // namespace Ostrel
