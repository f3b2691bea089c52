#pragma once

namespace Ostrel
{
// The per-frame step: `update` with the current time and the frame's time step (milliseconds); by
// default it only runs the `_update` hook.
class Updatable
{
public:
    Updatable() = default;
    Updatable(const Updatable&) = delete;
    Updatable& operator=(const Updatable&) = delete;

    virtual void update(float current, float timing) { this->_update(current, timing); }

protected:
    ~Updatable() = default;

    virtual void _update(float current, float timing);
};

inline void Updatable::_update(float, float) {}
} // namespace Ostrel
