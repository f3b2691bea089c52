/*
 * Simulates one particle emitter from a shared read-only description and hands out its live
 * particles as textured quads. Time comes in through update, which ages and moves the particles,
 * emits new ones and then advances the timeline; the seeking methods feed the same update in small
 * steps. Birth points come from the authored shape or from an image or model set per type. For
 * drawing, firstList and nextList group the types by texture and blending, and nextQuad walks the
 * group that is open. The random state is shared by all types, so the order of draws decides the
 * result.
 */
#include "Shims/Particles/EmitterInstance.h"

#include <algorithm>
#include <cmath>

namespace Ostrel::Particles
{
namespace
{
constexpr float DegreesToRadians = 3.14159265358979f / 180.f;
// Bounds a mask to 4096 * 4096 = 16777216 pixels, so a pixel's index fits the 32-bit entries that
// changeImage stores.
constexpr uint32_t MaxMaskSide = 4096;
constexpr int MaxModelTriangles = 65536;

// Changes of the seed in random mode: a library-wide counter, so runs differ from one another.
uint32_t g_randomCounter = 0;

// Spreads a change in a few input bits over the whole word. The shifts with xor and the odd
// multipliers are reversible, so different inputs give different outputs; 0 maps to 0.
uint32_t mix(uint32_t value)
{
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

// Channel by channel a + (b - a) * t, rounded to nearest, in 16-bit fixed point.
uint32_t lerpColor(uint32_t a, uint32_t b, float t)
{
    int32_t t16 = int32_t(t * 65536.f + 0.5f);
    uint32_t out = 0;
    for (int shift = 0; shift != 32; shift += 8)
    {
        int32_t ca = int32_t((a >> shift) & 0xFF);
        int32_t cb = int32_t((b >> shift) & 0xFF);
        // Adding 32768, half of 65536, before the shift rounds to nearest. From 0 to 255 at t =
        // 0.5, t16 is 32768 and the sum 8388608, giving 128; at t = 1 the result is exactly b. The
        // products fit 32 bits because t stays within 0 to 1.
        int32_t c = (ca * 65536 + (cb - ca) * t16 + 32768) >> 16;
        out |= uint32_t(c) << shift;
    }
    return out;
}
} // namespace

// The initializers after m_desc read through it, so it has to be declared before those members.
// The description must not be null.
EmitterInstance::EmitterInstance(std::shared_ptr<const EmitterDesc> desc)
    : m_desc(std::move(desc)), m_types(m_desc->types.size()), m_x(m_desc->x), m_y(m_desc->y),
      m_positionMode(m_desc->positionMode), m_loopMode(m_desc->loopMode), m_interrupt(m_desc->interrupt),
      m_randomMode(m_desc->randomMode), m_scale(m_desc->scale), m_interval1(m_desc->interval1)
{
    // Particle storage grows with the live particles only: spare copies of an emitter cost little until
    // they play.
    m_lists.reserve(m_types.size());
    m_bbox = {m_x, m_y, m_x, m_y};
    restart();
    // restart() clears the interrupt flag, so the described value has to be put back after the
    // call.
    m_interrupt = m_desc->interrupt;
}

uint32_t EmitterInstance::random_()
{
    // xorshift32: never reaches 0 from a non-zero state.
    uint32_t x = m_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_state = x;
    return x;
}

// Keeps the top 24 bits, which a float holds exactly, and divides by 2^24. The result is at least
// 0 and stays below 1.
float EmitterInstance::uniform_()
{
    return float(random_() >> 8) * (1.f / 16777216.f);
}

// Spreads evenly about the value: 100 with a variation of 20 gives 80 up to just under 120. It
// takes a draw even when the variation is 0, so the sequence does not depend on that.
float EmitterInstance::around_(float value, float variation)
{
    return value + variation * (uniform_() * 2.f - 1.f);
}

void EmitterInstance::reseed_()
{
    uint32_t seed = m_desc->seed;
    if (m_randomMode)
    {
        seed ^= mix(++g_randomCounter + 0x9e3779b9U);
    }
    // Setting the lowest bit keeps the state non-zero, since xorshift would stay at 0 forever.
    // Outside random mode the same seed restarts the same sequence, so equal update steps and
    // settings replay equally.
    m_state = mix(seed) | 1u;
}

void EmitterInstance::restart()
{
    for (TypeState& type : m_types)
    {
        type.particles.clear();
        type.pending = 0.0;
    }
    m_position = 0.0;
    m_emitting = true;
    m_ended = false;
    m_interrupt = false;
    reseed_();
}

// Drops the live particles at once, and update then returns false until a restart. The interrupt
// flag differs: it ends emission but lets the living particles play out.
void EmitterInstance::stop()
{
    for (TypeState& type : m_types)
    {
        type.particles.clear();
        type.pending = 0.0;
    }
    m_position = 0.0;
    m_emitting = false;
    m_ended = true;
}

void EmitterInstance::setPosition(float x, float y)
{
    // In this mode live particles travel with the emitter, so the shift is taken from the old
    // position before it is overwritten. Otherwise only later births see the move.
    if (m_positionMode)
    {
        float dx = x - m_x;
        float dy = y - m_y;
        for (TypeState& type : m_types)
        {
            for (Particle& particle : type.particles)
            {
                particle.x += dx;
                particle.y += dy;
            }
        }
    }
    m_x = x;
    m_y = y;
}

void EmitterInstance::setAddition(int type, float degrees)
{
    if (type < 0)
    {
        m_shapeAddition = degrees;
    }
    else
    {
        m_types[size_t(type)].addition = degrees;
    }
}

bool EmitterInstance::setInterval1(int position)
{
    // A position equal to interval2 is accepted and leaves a loop of zero length, which update
    // handles by holding the timeline at that point.
    if (position < 0 || uint32_t(position) > m_desc->interval2)
    {
        return false;
    }
    m_interval1 = uint32_t(position);
    return true;
}

// Picks a birth offset before turning and scaling. An image or model set on the type takes
// precedence over the authored shape, and a shape of another kind yields a zero offset.
void EmitterInstance::sampleOffset_(const TypeState& type, float& dx, float& dy)
{
    const Shape* shape = type.shape.get();
    if (shape != nullptr && shape->kind == Shape::Image)
    {
        // Only covered pixels are listed, and changeImage refuses a mask without them, so size() -
        // 1 cannot wrap. With width 10, pick 23 lands in column 3, row 2, and the two extra draws
        // place the point inside that pixel.
        uint32_t pick = shape->pixels[std::min<size_t>(size_t(uniform_() * float(shape->pixels.size())),
                                                       shape->pixels.size() - 1)];
        dx = float(pick % shape->width) + uniform_();
        dy = float(pick / shape->width) + uniform_();
        return;
    }
    if (shape != nullptr && shape->kind == Shape::Model)
    {
        // The areas are running totals, so larger triangles are hit in proportion to their size.
        // With totals 2, 2, 5 a target of 1 picks triangle 0 and a target of 2 picks triangle 2;
        // the flat triangle 1 is skipped.
        float target = uniform_() * shape->areas.back();
        size_t triangle =
            size_t(std::upper_bound(shape->areas.begin(), shape->areas.end(), target) - shape->areas.begin());
        triangle = std::min(triangle, shape->areas.size() - 1);
        const MAGIC_POSITION* p = &shape->triangles[triangle * 3];
        float a = uniform_();
        float b = uniform_();
        // Two free weights cover a parallelogram. Folding the far half back, such as 0.7 and 0.6
        // to 0.3 and 0.4, keeps the point in the triangle and the density even.
        if (a + b > 1.f)
        {
            a = 1.f - a;
            b = 1.f - b;
        }
        dx = p[0].x + (p[1].x - p[0].x) * a + (p[2].x - p[0].x) * b;
        dy = p[0].y + (p[1].y - p[0].y) * a + (p[2].y - p[0].y) * b;
        return;
    }
    switch (m_desc->shape)
    {
    case ShapeRectangle:
        dx = (uniform_() - 0.5f) * m_desc->shapeA;
        dy = (uniform_() - 0.5f) * m_desc->shapeB;
        break;
    case ShapeCircle:
    {
        // The square root makes the density even over the disc. With shapeA at 10, a draw of 0.25
        // gives radius 5, the circle that holds a quarter of the area.
        float radius = m_desc->shapeA * std::sqrt(uniform_());
        float angle = uniform_() * 360.f * DegreesToRadians;
        dx = radius * std::cos(angle);
        dy = radius * std::sin(angle);
        break;
    }
    default:
        dx = 0.f;
        dy = 0.f;
        break;
    }
}

void EmitterInstance::emit_(size_t typeIndex, TypeState& type)
{
    const ParticleTypeDesc& desc = m_desc->types[typeIndex];
    float dx = 0.f;
    float dy = 0.f;
    sampleOffset_(type, dx, dy);
    if (m_shapeAddition != 0.f)
    {
        float turn = m_shapeAddition * DegreesToRadians;
        float c = std::cos(turn);
        float s = std::sin(turn);
        float rx = dx * c - dy * s;
        dy = dx * s + dy * c;
        dx = rx;
    }
    Particle particle;
    particle.x = m_x + dx * m_scale;
    particle.y = m_y + dy * m_scale;
    // The spread is the full width of the cone: 30 degrees means up to 15 to either side of the
    // direction.
    float direction = (desc.direction + type.addition + desc.spread * (uniform_() - 0.5f)) * DegreesToRadians;
    float speed = std::max(0.f, around_(desc.speed, desc.speedVar)) * m_scale;
    particle.vx = std::cos(direction) * speed;
    particle.vy = std::sin(direction) * speed;
    particle.angle = 0.f;
    particle.spin = around_(desc.spin, desc.spinVar);
    particle.age = 0.f;
    // A life of at least 1 ms keeps the division of age by life in quad_ valid.
    particle.life = std::max(1.f, around_(desc.life, desc.lifeVar));
    type.particles.push_back(particle);
}

// Takes milliseconds and returns false once the emitter has ended. A zero, negative or non-finite
// time changes nothing. Existing particles are advanced before emission, so those born in this
// call start at age 0.
bool EmitterInstance::update(double time)
{
    if (m_ended)
    {
        return false;
    }
    if (!(time > 0.0) || !std::isfinite(time))
    {
        return true;
    }
    float dt = float(time);
    float seconds = dt / 1000.f;
    for (size_t index = 0; index != m_types.size(); ++index)
    {
        const ParticleTypeDesc& desc = m_desc->types[index];
        std::vector<Particle>& particles = m_types[index].particles;
        float gx = desc.gravityX * m_scale * seconds;
        float gy = desc.gravityY * m_scale * seconds;
        // Survivors are packed towards the front in place, which keeps their order and drops the
        // expired ones in a single pass.
        size_t kept = 0;
        for (size_t at = 0; at != particles.size(); ++at)
        {
            Particle particle = particles[at];
            particle.age += dt;
            if (particle.age >= particle.life)
            {
                continue;
            }
            // The move uses the velocity from before this step's gravity, so the path depends
            // somewhat on the step length.
            particle.x += particle.vx * seconds;
            particle.y += particle.vy * seconds;
            particle.vx += gx;
            particle.vy += gy;
            particle.angle = std::fmod(particle.angle + particle.spin * seconds, 360.f);
            particles[kept++] = particle;
        }
        particles.resize(kept);
    }

    if (m_interrupt)
    {
        m_emitting = false;
    }
    if (m_emitting)
    {
        for (size_t index = 0; index != m_types.size(); ++index)
        {
            const ParticleTypeDesc& desc = m_desc->types[index];
            TypeState& type = m_types[index];
            double rate = double(desc.rate) * double(std::max(0.f, type.factor));
            const size_t room =
                desc.maxParticles - std::min<size_t>(desc.maxParticles, type.particles.size());
            // A huge update time makes the sum infinite (and the next one NaN): such a sum, or a negative
            // one, is reset, and the count is bounded by the room left before it becomes an integer.
            double owed = type.pending + rate * time / 1000.0;
            size_t count = 0;
            if (!std::isfinite(owed))
            {
                count = owed > 0.0 ? room : 0;
                type.pending = 0.0;
            }
            else if (owed < 0.0)
            {
                type.pending = 0.0;
            }
            else
            {
                const double whole = std::floor(owed);
                // The fraction is carried to the next call: a rate of 30 per second over 50 ms
                // owes 1.5, so one particle is born and 0.5 stays; the next such call owes 2.
                // Whole particles that find no room are dropped, not saved up.
                type.pending = owed - whole;
                count = whole >= double(room) ? room : size_t(whole);
            }
            for (size_t n = 0; n != count; ++n)
            {
                emit_(index, type);
            }
        }
    }

    m_position += time;
    double end = double(m_desc->interval2);
    if (m_position >= end)
    {
        if (m_loopMode == MAGIC_LOOP && m_emitting)
        {
            double start = double(m_interval1);
            double length = end - start;
            // Wraps by the loop length and keeps the overshoot. With the loop from 1000 to 3000,
            // position 3500 becomes 1000 + 2500 mod 2000 = 1500.
            m_position = length > 0.0 ? start + std::fmod(m_position - start, length) : start;
        }
        else
        {
            m_emitting = false;
            m_position = end;
        }
    }
    // After emission stops, the emitter still counts as running until the last particle expires.
    if (!m_emitting && liveParticles() == 0)
    {
        m_ended = true;
        return false;
    }
    return true;
}

// Seeks by simulating, because particles cannot be run backwards: an earlier target, or an ended
// emitter, starts again from 0. The target is clamped to the timeline, and a non-finite one is
// ignored.
void EmitterInstance::setAnimationPosition(double position)
{
    if (!std::isfinite(position))
    {
        return;
    }
    position = std::clamp(position, 0.0, double(m_desc->interval2));
    if (position < m_position || m_ended)
    {
        restart();
    }
    double remaining = position - m_position;
    double step = m_desc->updateTime;
    // The remaining time is counted down by itself, because update may wrap m_position at the end
    // of the loop. The small tolerance keeps a rounding remnant from costing one more step. The
    // step has to be above zero for the countdown to progress.
    while (remaining > 1e-9 && !m_ended)
    {
        double dt = std::min(step, remaining);
        update(dt);
        remaining -= dt;
    }
}

// Runs forward only: when the timeline is already at or past interval1, nothing happens.
void EmitterInstance::toInterval1()
{
    double remaining = double(m_interval1) - m_position;
    double step = m_desc->updateTime;
    while (remaining > 1e-9 && !m_ended)
    {
        double dt = std::min(step, remaining);
        update(dt);
        remaining -= dt;
    }
}

// Takes tightly packed rows and a type index, or -1 for all types. The shape is assigned only
// after the checks pass, so a false return leaves the earlier shapes in place. Particles already
// alive keep their positions.
bool EmitterInstance::changeImage(int type, int width, int height, const unsigned char* data,
                                  int bytesPerPixel)
{
    std::shared_ptr<Shape> shape;
    if (width == 0 && height == 0)
    {
        shape = nullptr; // back to the authored shape
    }
    else
    {
        if (width < 0 || height < 0 || uint32_t(width) > MaxMaskSide || uint32_t(height) > MaxMaskSide ||
            data == nullptr || bytesPerPixel < 1 || bytesPerPixel > 4)
        {
            return false;
        }
        shape = std::make_shared<Shape>();
        shape->kind = Shape::Image;
        shape->width = uint32_t(width);
        size_t count = size_t(width) * size_t(height);
        for (size_t pixel = 0; pixel != count; ++pixel)
        {
            // The last byte of a pixel is its coverage (alpha, or the mask value itself).
            if (data[pixel * size_t(bytesPerPixel) + size_t(bytesPerPixel - 1)] != 0)
            {
                shape->pixels.push_back(uint32_t(pixel));
            }
        }
        if (shape->pixels.empty())
        {
            return false;
        }
    }
    if (type == -1)
    {
        for (TypeState& state : m_types)
        {
            state.shape = shape;
        }
    }
    else
    {
        m_types[size_t(type)].shape = shape;
    }
    return true;
}

// The count is in triangles, so points must hold three times as many entries; a count of 0 returns
// to the authored shape. As with images, a refused model leaves the current shapes alone.
bool EmitterInstance::changeModel(int type, int count, const MAGIC_POSITION* points)
{
    std::shared_ptr<Shape> shape;
    if (count != 0)
    {
        if (count <= 0 || count > MaxModelTriangles || points == nullptr)
        {
            return false;
        }
        shape = std::make_shared<Shape>();
        shape->kind = Shape::Model;
        shape->triangles.assign(points, points + size_t(count) * 3);
        float total = 0.f;
        for (int triangle = 0; triangle != count; ++triangle)
        {
            const MAGIC_POSITION* p = &points[triangle * 3];
            for (int corner = 0; corner != 3; ++corner)
            {
                if (!std::isfinite(p[corner].x) || !std::isfinite(p[corner].y))
                {
                    return false;
                }
            }
            // The cross product is twice the triangle's area, and fabs makes the winding
            // irrelevant. Corners (0,0), (4,0), (0,3) give 12, so 6 is added to the total.
            float area =
                std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y));
            total += area * 0.5f;
            shape->areas.push_back(total);
        }
        // Flat triangles may be mixed in, but a model with no area at all would leave
        // sampleOffset_ nothing to choose from.
        if (!(total > 0.f) || !std::isfinite(total))
        {
            return false;
        }
    }
    if (type == -1)
    {
        for (TypeState& state : m_types)
        {
            state.shape = shape;
        }
    }
    else
    {
        m_types[size_t(type)].shape = shape;
    }
    return true;
}

void EmitterInstance::recalcBBox()
{
    bool any = false;
    MAGIC_BBOX box = {m_x, m_y, m_x, m_y};
    for (size_t index = 0; index != m_types.size(); ++index)
    {
        const ParticleTypeDesc& desc = m_desc->types[index];
        for (const Particle& particle : m_types[index].particles)
        {
            MAGIC_PARTICLE_VERTEXES quad;
            quad_(desc, particle, quad);
            for (const MAGIC_VERTEX& corner : quad.vertex)
            {
                // The first corner replaces the starting box, so the emitter's own position counts
                // only when there are no particles.
                if (!any)
                {
                    box = {corner.x, corner.y, corner.x, corner.y};
                    any = true;
                }
                box.x1 = std::min(box.x1, corner.x);
                box.y1 = std::min(box.y1, corner.y);
                box.x2 = std::max(box.x2, corner.x);
                box.y2 = std::max(box.y2, corner.y);
            }
        }
    }
    m_bbox = box;
}

bool EmitterInstance::hasIntenseType() const
{
    for (const ParticleTypeDesc& type : m_desc->types)
    {
        if (type.intense)
        {
            return true;
        }
    }
    return false;
}

size_t EmitterInstance::liveParticles() const
{
    size_t count = 0;
    for (const TypeState& type : m_types)
    {
        count += type.particles.size();
    }
    return count;
}

bool EmitterInstance::listMatches_(const List& list, size_t type) const
{
    const ParticleTypeDesc& desc = m_desc->types[type];
    return int32_t(desc.atlas) == list.texture && desc.intense == list.intense;
}

// Opens the first list at or after the given one that has particles, passing over empty ones. The
// end is reported by a count of 0, not by the return value, which is true either way.
bool EmitterInstance::openList_(size_t from, MAGIC_RENDERING& rendering)
{
    for (m_list = from; m_list < m_lists.size(); ++m_list)
    {
        List& list = m_lists[m_list];
        list.count = 0;
        // Types before firstType cannot match, since firstList would then have recorded the
        // earlier one as first.
        for (size_t type = list.firstType; type != m_types.size(); ++type)
        {
            if (listMatches_(list, type))
            {
                list.count += int32_t(m_types[type].particles.size());
            }
        }
        if (list.count != 0)
        {
            rendering.count = list.count;
            rendering.texture_id = list.texture;
            rendering.intense = list.intense;
            m_quadType = list.firstType;
            m_quadIndex = 0;
            m_quadLeft = list.count;
            return true;
        }
    }
    rendering.count = 0;
    rendering.texture_id = 0;
    rendering.intense = false;
    m_quadLeft = 0;
    return true;
}

// Types with atlas 0, 1, 0 and equal blending give two lists, the first covering types 0 and 2.
// The counts are taken as each list is opened, so the particles should stay unchanged until its
// quads are read.
bool EmitterInstance::firstList(MAGIC_RENDERING& rendering)
{
    // One list per atlas texture and blending kind, in the order the types first use them.
    m_lists.clear();
    for (size_t type = 0; type != m_types.size(); ++type)
    {
        bool known = false;
        for (const List& list : m_lists)
        {
            if (listMatches_(list, type))
            {
                known = true;
                break;
            }
        }
        if (!known)
        {
            m_lists.push_back(
                {int32_t(m_desc->types[type].atlas), m_desc->types[type].intense, uint32_t(type), 0});
        }
    }
    return openList_(0, rendering);
}

bool EmitterInstance::nextList(MAGIC_RENDERING& rendering)
{
    if (m_list >= m_lists.size())
    {
        rendering.count = 0;
        return true;
    }
    return openList_(m_list + 1, rendering);
}

// Returns false at the end of the open list and does not move on to the next; that takes a
// nextList call.
bool EmitterInstance::nextQuad(MAGIC_PARTICLE_VERTEXES& quad)
{
    if (m_quadLeft <= 0 || m_list >= m_lists.size())
    {
        return false;
    }
    const List& list = m_lists[m_list];
    while (m_quadType < m_types.size())
    {
        if (listMatches_(list, m_quadType) && m_quadIndex < m_types[m_quadType].particles.size())
        {
            quad_(m_desc->types[m_quadType], m_types[m_quadType].particles[m_quadIndex], quad);
            ++m_quadIndex;
            --m_quadLeft;
            return true;
        }
        // This type does not belong to the list or has been read to its end, so the particle index
        // starts over for the next one.
        ++m_quadType;
        m_quadIndex = 0;
    }
    m_quadLeft = 0;
    return false;
}

void EmitterInstance::quad_(const ParticleTypeDesc& desc, const Particle& particle,
                            MAGIC_PARTICLE_VERTEXES& quad) const
{
    float t = std::clamp(particle.age / particle.life, 0.f, 1.f);
    // Size runs linearly over the life: from 10 to 20 at half life with scale 2 the width is 30.
    // The height follows from the width through aspect.
    float width = (desc.sizeStart + (desc.sizeEnd - desc.sizeStart) * t) * m_scale;
    float hw = width * 0.5f;
    float hh = width * desc.aspect * 0.5f;
    float turn = particle.angle * DegreesToRadians;
    float c = std::cos(turn);
    float s = std::sin(turn);
    // The corners go round the edge in the same order as the texture coordinates below; changing
    // one table alone would twist the picture.
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    const float uv[4][2] = {{desc.u0, desc.v0}, {desc.u1, desc.v0}, {desc.u1, desc.v1}, {desc.u0, desc.v1}};
    for (int corner = 0; corner != 4; ++corner)
    {
        float lx = corners[corner][0];
        float ly = corners[corner][1];
        quad.vertex[corner].x = particle.x + lx * c - ly * s;
        quad.vertex[corner].y = particle.y + lx * s + ly * c;
        quad.vertex[corner].u = uv[corner][0];
        quad.vertex[corner].v = uv[corner][1];
    }
    quad.color = lerpColor(desc.colorStart, desc.colorEnd, t);
}
} // namespace Ostrel::Particles
