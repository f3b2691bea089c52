/*
 * Keeps one process-wide random engine behind a mutex, so seeding and drawing take turns across
 * threads.
 */
#include "Kernel/Core/ShuffleRandom.h"

#include <mutex>
#include <random>

namespace Ostrel
{
namespace
{
struct ShuffleGenerator
{
    std::mutex mutex;
    std::mt19937 engine;
};

ShuffleGenerator& generator()
{
    // Built on first use, so static initialisers in other source files can already draw from it.
    static ShuffleGenerator s_generator;
    return s_generator;
}
} // namespace

void setShuffleSeed(uint32_t seed)
{
    ShuffleGenerator& shuffle = generator();
    std::lock_guard<std::mutex> lock(shuffle.mutex);
    shuffle.engine.seed(seed);
}

uint32_t shuffleRandom()
{
    ShuffleGenerator& shuffle = generator();
    std::lock_guard<std::mutex> lock(shuffle.mutex);
    return static_cast<uint32_t>(shuffle.engine());
}
} // namespace Ostrel
