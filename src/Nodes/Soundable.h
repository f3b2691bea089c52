#pragma once

namespace Ostrel
{
// A volume, kept by the class that plays the sound.
class Soundable
{
public:
    Soundable() = default;
    Soundable(const Soundable&) = delete;
    Soundable& operator=(const Soundable&) = delete;

    virtual void setVolume(float volume);
    virtual float getVolume() const;

protected:
    ~Soundable() = default;
};

inline void Soundable::setVolume(float) {}

inline float Soundable::getVolume() const
{
    return 0.f;
}
} // namespace Ostrel
