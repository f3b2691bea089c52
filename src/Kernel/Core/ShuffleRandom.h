#pragma once

#include <cstdint>

namespace Ostrel
{
// The engine's own generator for shuffling (a Mersenne twister), apart from the C library's shared
// `rand`: the platform host seeds it at start-up with the seed it gives `srand`, tests with a value of
// their own. Unseeded it starts from the generator's default seed. Safe to call from any thread.
void setShuffleSeed(uint32_t seed);
// The next value of the generator, uniform over 32 bits.
uint32_t shuffleRandom();
} // namespace Ostrel
