// The movie's play state. Playback (frames advancing with the update) is not built yet: a movie does not
// start, and its time stays at its first frame.

#include "Movie/Movie.h"

namespace Ostrel
{
void Movie::_update(float, float) {}

void Movie::_setTiming(float) {}

float Movie::_getTiming() const
{
    return 0.f;
}

void Movie::_setSpeedFactor(float) {}

void Movie::_setFirstFrame() {}

void Movie::_setLastFrame() {}

void Movie::_setReverse(bool reverse)
{
    if (!isCompile())
    {
        return;
    }
    for (const LayerNode& entry : m_layerNodes)
    {
        if (entry.animatable != nullptr && entry.node)
        {
            entry.animatable->setReverse(reverse);
        }
    }
}

bool Movie::_play(float)
{
    return false;
}

bool Movie::_restart(float, uint32_t)
{
    return false;
}

void Movie::_stop(uint32_t) {}

void Movie::_end(uint32_t) {}

bool Movie::_interrupt(uint32_t)
{
    return false;
}
} // namespace Ostrel
