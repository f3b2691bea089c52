#pragma once

#include "Shims/Particles/ParticleFile.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ostrel::Particles
{
// One loaded emitter: its authored description and everything that changes while it plays. Copies are
// independent (Magic_DuplicateEmitter copies the whole state).
class EmitterInstance
{
public:
    explicit EmitterInstance(std::shared_ptr<const EmitterDesc> desc);

    const EmitterDesc& desc() const { return *m_desc; }
    int typeCount() const { return int(m_types.size()); }

    // Position of the emitter; with the position mode on, live particles move along with it.
    MAGIC_POSITION getPosition() const { return {m_x, m_y}; }
    void setPosition(float x, float y);
    void setPositionMode(bool moveParticles) { m_positionMode = moveParticles; }

    float getFactor(int type) const { return m_types[size_t(type)].factor; }
    void setFactor(int type, float factor) { m_types[size_t(type)].factor = factor; }
    // type -1: the emitter itself (turns the emission shape); otherwise that type's direction.
    void setAddition(int type, float degrees);

    int getInterval1() const { return int(m_interval1); }
    int getInterval2() const { return int(m_desc->interval2); }
    bool setInterval1(int position);
    bool isInterval1() const { return m_interval1 > 0; }
    bool inInterval() const { return !m_ended && m_position >= double(m_interval1); }
    double getUpdateTime() const { return m_desc->updateTime; }

    // One step of simulation of `time` milliseconds; false once the emitter has ended (emission over
    // and no particle left).
    bool update(double time);
    void restart();
    void stop();
    // Advances from the current position to `position` (clamped to the animation's end) in update steps;
    // a position before the current one restarts first.
    void setAnimationPosition(double position);
    void toInterval1();

    int getLoopMode() const { return m_loopMode; }
    void setLoopMode(int mode) { m_loopMode = mode; }
    bool isInterrupt() const { return m_interrupt; }
    void setInterrupt(bool interrupt) { m_interrupt = interrupt; }
    bool isRandomMode() const { return m_randomMode; }
    void setRandomMode(bool random) { m_randomMode = random; }
    void setInterpolationMode(bool interpolation) { m_interpolation = interpolation; }
    void setScale(float scale) { m_scale = scale; }

    // Emission shapes of one type (or all, type -1): a mask image or a list of triangles; an empty one
    // goes back to the authored shape.
    bool changeImage(int type, int width, int height, const unsigned char* data, int bytesPerPixel);
    bool changeModel(int type, int count, const MAGIC_POSITION* points);

    void recalcBBox();
    MAGIC_BBOX getBBox() const { return m_bbox; }

    bool hasIntenseType() const;

    // Rendering cursor.
    bool firstList(MAGIC_RENDERING& rendering);
    bool nextList(MAGIC_RENDERING& rendering);
    bool nextQuad(MAGIC_PARTICLE_VERTEXES& quad);

    size_t liveParticles() const;

private:
    struct Particle
    {
        float x, y;
        float vx, vy;
        float angle, spin; // degrees, degrees per second
        float age, life;   // milliseconds
    };

    struct Shape
    {
        enum Kind
        {
            Authored,
            Image,
            Model
        } kind = Authored;
        uint32_t width = 0;
        std::vector<uint32_t> pixels;          // indices of the set pixels of a mask
        std::vector<MAGIC_POSITION> triangles; // three corners each
        std::vector<float> areas;              // running sum of the triangle areas
    };

    struct TypeState
    {
        std::vector<Particle> particles;
        float factor = 1.f;
        float addition = 0.f;
        double pending = 0.0; // particles owed to the emission rate
        std::shared_ptr<const Shape> shape;
    };

    struct List
    {
        int32_t texture;
        bool intense;
        uint32_t firstType; // the types of one list are the ones with its key, in order
        int32_t count;
    };

    uint32_t random_();
    float uniform_(); // [0, 1)
    float around_(float value, float variation);
    void reseed_();
    void emit_(size_t typeIndex, TypeState& type);
    void sampleOffset_(const TypeState& type, float& dx, float& dy);
    bool listMatches_(const List& list, size_t type) const;
    bool openList_(size_t from, MAGIC_RENDERING& rendering);
    void quad_(const ParticleTypeDesc& desc, const Particle& particle, MAGIC_PARTICLE_VERTEXES& quad) const;

    std::shared_ptr<const EmitterDesc> m_desc;
    std::vector<TypeState> m_types;
    float m_x, m_y;
    bool m_positionMode;
    int m_loopMode;
    bool m_interrupt;
    bool m_randomMode;
    bool m_interpolation = false;
    float m_scale;
    float m_shapeAddition = 0.f;
    uint32_t m_interval1;
    double m_position = 0.0;
    bool m_emitting = true;
    bool m_ended = false;
    uint32_t m_state = 1;
    MAGIC_BBOX m_bbox;

    std::vector<List> m_lists;
    size_t m_list = 0;
    size_t m_quadType = 0;
    size_t m_quadIndex = 0;
    int32_t m_quadLeft = 0;
};
} // namespace Ostrel::Particles
