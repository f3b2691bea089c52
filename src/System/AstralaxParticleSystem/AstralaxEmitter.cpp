/*
 * Drives one particle emitter of the library in steps of the library's own update time, whatever
 * the length of the frames. The setup reads what the later calls rely on: emission factors,
 * interval borders, step length and base position. Frame time collects in m_total_rate, and update
 * spends it in whole steps while m_start is set; play sets that flag, while pause, stop and the
 * end of the animation clear it. Stopping zeroes the emission factors in the library emitter, so
 * the saved ones have to be written back before it emits again.
 */
#include "System/AstralaxParticleSystem/AstralaxEmitter.h"
#include "System/AstralaxParticleSystem/AstralaxEmitterContainer.h"

#include "Kernel/Log/Logger.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace Ostrel
{
namespace
{
// The value of pi the angle conversion divides by: one single-precision step below the nearest to pi.
const float AnglePi = std::bit_cast<float>(0x40490FDAu);

// The most time one update or one fast-forward simulates: ten minutes, far beyond any frame step or
// start position, and few enough library steps to be taken at once. More (or a time that is no number)
// would never be used up, or not for hours, since a huge time does not even shrink by one step.
constexpr double MaxSimulatedTime = 600000.0;

// Both ends are allowed: 0 adds no time and 600000 is the longest step. NaN compares false and so
// is refused without a test of its own.
bool simulatable(double time)
{
    return time >= 0.0 && time <= MaxSimulatedTime;
}

// The tolerance lets rounding pass: 1.00005 still counts as unscaled, 1.5 and 0 do not.
bool isScaled(double scale)
{
    return std::fabs(scale - 1.0) > 0.0001;
}

// Grows the box in place and never shrinks it: 0 to 10 merged with -5 to 4 becomes -5 to 10 on
// that axis.
void mergeBox(gx::box2f& box, const MAGIC_BBOX& other)
{
    box.minimum.x = std::min(box.minimum.x, other.x1);
    box.minimum.y = std::min(box.minimum.y, other.y1);
    box.maximum.x = std::max(box.maximum.x, other.x2);
    box.maximum.y = std::max(box.maximum.y, other.y2);
}

void mergeBox(gx::box2f& box, const gx::box2f& other)
{
    mergeBox(box, MAGIC_BBOX{other.minimum.x, other.minimum.y, other.maximum.x, other.maximum.y});
}

// The box the emitter's particles cover over its whole animation, sampled every 100 ms. Leaves the
// animation at the start of its interval.
void calcBoundingBox(HM_EMITTER id, gx::box2f& box)
{
    // The start is the point (0, 0) and not an empty box, so the result contains the origin even
    // if the particles stay away from it: particles from 50 to 80 in x give 0 to 80.
    box = gx::box2f(gx::vec2f(0.f, 0.f), gx::vec2f(0.f, 0.f));
    if (Magic_IsFolder(id))
    {
        // A folder is not sampled itself. Its box is the union of its children's boxes, and the
        // recursion covers folders inside folders.
        int count = Magic_GetEmitterCount(id);
        for (int index = 0; index < count; ++index)
        {
            gx::box2f child;
            calcBoundingBox(Magic_GetEmitter(id, index), child);
            mergeBox(box, child);
        }
        return;
    }
    double end = Magic_GetInterval2(id);
    double step = Magic_GetUpdateTime(id);
    double start = Magic_GetInterval1(id);
    Magic_Restart(id);
    Magic_EmitterToInterval1(id, 1.f, nullptr);
    // The end is exclusive: an interval from 0 to 250 is sampled at 0, 100 and 200. Each sample
    // jumps to its time, takes one library step there and has the box recalculated before it is
    // read.
    for (double time = start; time < end; time += 100.0)
    {
        Magic_SetPosition(id, time);
        Magic_Update(id, step);
        Magic_RecalcBBox(id);
        MAGIC_BBOX current;
        Magic_GetBBox(id, &current);
        mergeBox(box, current);
    }
    Magic_Restart(id);
    Magic_EmitterToInterval1(id, 1.f, nullptr);
}
} // namespace

// On false the emitter cannot be used, and the caller still owns the id: nothing is unloaded here.
bool AstralaxEmitter::initialize(ServiceProviderInterface* serviceProvider,
                                 AstralaxEmitterContainer* container, HM_EMITTER id, const const_string& name)
{
    m_serviceProvider = serviceProvider;
    m_container = container;
    m_id = id;
    m_name = name;
    m_basePosition = gx::vec3f(0.f, 0.f, 0.f);
    m_total_rate = 0.0;
    m_listener = nullptr;
    m_angle = 0.f;
    m_start = false;
    m_flushLimitReported = false;

    m_typesCount = Magic_GetParticlesTypeCount(m_id);
    // m_factor has 20 entries and the loops over the types index it without a check, so the count
    // has to be tested before the first of them runs.
    if (m_typesCount > MaxParticleTypes)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AstralaxEmitter::initialize %s has %d particle types, at most %d", m_name.c_str(), m_typesCount,
         MaxParticleTypes);
        return false;
    }
    for (int type = 0; type < m_typesCount; ++type)
    {
        // These must be the authored values. A spare may have been stopped by its last user, which
        // is why the container restores the factors before it takes a spare back; otherwise zeros
        // would be saved here.
        m_factor[type] = Magic_GetDiagramFactor(m_id, type, MAGIC_DIAGRAM_EMISSION);
    }

    Magic_SetRandomMode(m_id, false);
    Magic_SetInterpolationMode(m_id, true);

    m_leftBorder = Magic_GetInterval1(m_id);
    m_rightBorder = Magic_GetInterval2(m_id);
    m_rate = Magic_GetUpdateTime(m_id);
    // The negated comparison catches NaN as well as zero and negative steps. An infinite step is
    // refused too, since no amount of collected time would reach it.
    if (!(m_rate > 0.0) || !std::isfinite(m_rate))
    {
        // A step of zero would never use up the accumulated time.
        LOGGER_ERROR(m_serviceProvider)
        ("AstralaxEmitter::initialize %s invalid update time %f", m_name.c_str(), m_rate);
        return false;
    }

    return setupBasePosition_();
}

bool AstralaxEmitter::setupBasePosition_()
{
    MAGIC_RECT rect;
    double scale = Magic_GetBackgroundRect(m_id, &rect);
    if (isScaled(scale))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AstralaxEmitter::setupBasePosition_ %s background scale is not 1.f (%f if "
         "is zero, add background!) Please remove scale from source and re-export!",
         m_name.c_str(), scale);
        return false;
    }
    // A rectangle without width or height counts as no background: there is no corner to measure
    // from, so the emitter goes to the origin.
    if (rect.left == rect.right || rect.top == rect.bottom)
    {
        m_basePosition = gx::vec3f(0.f, 0.f, 0.f);
        MAGIC_POSITION origin = {0.f, 0.f};
        Magic_SetEmitterPosition(m_id, &origin);
        return true;
    }
    MAGIC_POSITION position;
    Magic_GetEmitterPosition(m_id, &position);
    // The position becomes relative to the left top corner: an emitter at (150, 90) on a
    // background starting at (100, 50) gets the base (50, 40). As the library emitter is moved
    // there too, a second call would subtract the corner again, so the loaded position has to be
    // set before each setup.
    MAGIC_POSITION base = {position.x - float(rect.left), position.y - float(rect.top)};
    m_basePosition = gx::vec3f(base.x, base.y, 0.f);
    Magic_SetEmitterPosition(m_id, &base);
    return true;
}

void AstralaxEmitter::restoreFactors()
{
    for (int type = 0; type < m_typesCount; ++type)
    {
        Magic_SetDiagramFactor(m_id, type, MAGIC_DIAGRAM_EMISSION, m_factor[type]);
    }
}

void AstralaxEmitter::play()
{
    Magic_Restart(m_id);
    if (Magic_IsInterval1(m_id))
    {
        Magic_EmitterToInterval1(m_id, 1.f, nullptr);
    }
    restoreFactors();
    // Time left over from an earlier run is dropped, so the first step comes only after a full
    // m_rate of new frame time.
    m_total_rate = 0.0;
    m_start = true;
    m_flushLimitReported = false;
}

// The factors stay at zero until play or restoreFactors writes the saved ones back.
void AstralaxEmitter::stop()
{
    m_start = false;
    Magic_Stop(m_id);
    for (int type = 0; type < m_typesCount; ++type)
    {
        Magic_SetDiagramFactor(m_id, type, MAGIC_DIAGRAM_EMISSION, 0.f);
    }
}

void AstralaxEmitter::pause()
{
    m_start = false;
}

// Only rewinds the library emitter. The playing flag, the collected time and the emission factors
// stay as they are, so this neither starts a paused emitter nor gives a stopped one its emission
// back.
void AstralaxEmitter::restart()
{
    Magic_Restart(m_id);
    if (Magic_IsInterval1(m_id))
    {
        Magic_EmitterToInterval1(m_id, 1.f, nullptr);
    }
}

// Fast-forwards from the start in whole steps and keeps the rest for update: with a step of 40,
// position 100 takes two steps and leaves 20 in m_total_rate. A finite negative position takes no
// step and leaves 0. m_start is not changed.
void AstralaxEmitter::playFromPosition(float timing)
{
    if (!(timing <= MaxSimulatedTime) || !std::isfinite(timing))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AstralaxEmitter::playFromPosition %s invalid position %f", m_name.c_str(), timing);
        return;
    }
    bool random = Magic_IsRandomMode(m_id);
    Magic_SetRandomMode(m_id, false);
    restart();
    double remaining = timing;
    while (remaining >= m_rate)
    {
        if (!Magic_Update(m_id, m_rate))
        {
            // The animation has ended before the position was reached, so it begins again and the
            // remaining time counts from its start.
            restart();
        }
        remaining -= m_rate;
    }
    Magic_SetRandomMode(m_id, random);
    // What is left of the time below one step; the steps above are already taken.
    m_total_rate = remaining > 0.0 ? remaining : 0.0;
}

// True means that at least one library step was taken. With a step of 40 and frames of 16, the
// first two calls only collect 16 and 32 and return false; the third reaches 48, takes one step
// and keeps 8.
bool AstralaxEmitter::update(float timing)
{
    if (!m_start)
    {
        return false;
    }
    if (!simulatable(timing))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AstralaxEmitter::update %s invalid time step %f", m_name.c_str(), timing);
        return false;
    }
    m_total_rate += timing;
    bool stepped = false;
    while (m_total_rate >= m_rate)
    {
        m_total_rate -= m_rate;
        stepped = true;
        if (!Magic_Update(m_id, m_rate))
        {
            // Cleared before the listener runs, so a play called from there is not undone
            // afterwards. The break then ends this call, and unspent time stays in m_total_rate
            // unless play has zeroed it.
            m_start = false;
            if (m_listener != nullptr)
            {
                m_listener->onParticleEmitterStopped();
            }
            break;
        }
    }
    return stepped;
}

void AstralaxEmitter::setLoop(bool loop)
{
    Magic_SetLoopMode(m_id, loop ? MAGIC_LOOP : MAGIC_NOLOOP);
}

bool AstralaxEmitter::getLoop() const
{
    return Magic_GetLoopMode(m_id) == MAGIC_LOOP;
}

// A repeated call does nothing while the library emitter is already interrupted. Looping is
// switched off here and play does not switch it on again; that takes setLoop.
void AstralaxEmitter::interrupt()
{
    if (Magic_IsInterrupt(m_id))
    {
        return;
    }
    Magic_Update(m_id, 0.0);
    Magic_SetLoopMode(m_id, MAGIC_NOLOOP);
    Magic_SetInterrupt(m_id, true);
}

void AstralaxEmitter::getBoundingBox(gx::box2f& box) const
{
    // Although this method is const, the sampling rewinds the library emitter, so one that is
    // playing loses its place.
    calcBoundingBox(m_id, box);
}

void AstralaxEmitter::setLeftBorder(float border)
{
    // The library takes whole milliseconds: a border beyond them (or no number) has none.
    if (!(border > -2147483648.f && border < 2147483648.f))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AstralaxEmitter::setLeftBorder %s invalid border %f", m_name.c_str(), border);
        return;
    }
    // The member keeps the fraction while the library gets it cut off towards zero: 12.7 is stored
    // as 12.7 and passed on as 12. getDuration uses the stored value.
    m_leftBorder = border;
    Magic_SetInterval1(m_id, int(border));
}

float AstralaxEmitter::getLeftBorder() const
{
    return float(m_leftBorder);
}

float AstralaxEmitter::getRightBorder() const
{
    return float(m_rightBorder);
}

float AstralaxEmitter::getDuration() const
{
    return float(m_rightBorder - m_leftBorder);
}

bool AstralaxEmitter::isIntensive() const
{
    return Magic_IsIntensive();
}

void AstralaxEmitter::setEmitterTranslateWithParticle(bool with)
{
    Magic_SetEmitterPositionMode(m_id, with);
}

bool AstralaxEmitter::changeEmitterImage(uint32_t width, uint32_t height, const unsigned char* data,
                                         size_t bytes)
{
    return Magic_ChangeImage(m_id, -1, int(width), int(height), data, int(bytes)) != MAGIC_ERROR;
}

// The count is in triangles, so points must hold three times as many entries: 2 triangles read 6
// points. Null points or a count of zero hand the library a null pointer, with the count
// unchanged.
bool AstralaxEmitter::changeEmitterModel(const gx::vec2f* points, uint32_t count)
{
    std::vector<MAGIC_POSITION> triangles;
    if (points != nullptr)
    {
        triangles.reserve(size_t(count) * 3);
        for (size_t index = 0; index != size_t(count) * 3; ++index)
        {
            triangles.push_back({points[index].x, points[index].y});
        }
    }
    return Magic_ChangeModel(m_id, -1, int(count), triangles.empty() ? nullptr : triangles.data()) !=
           MAGIC_ERROR;
}

// The listener is not owned and must outlive its use here; null removes it. The setup clears it,
// so it has to be set again on each emitter handed out.
void AstralaxEmitter::setListener(ParticleEmitterListenerInterface* listener)
{
    m_listener = listener;
}

// The library position is flat: z is dropped here and getPosition returns it as 0.
void AstralaxEmitter::setPosition(const gx::vec3f& position)
{
    MAGIC_POSITION pos = {position.x, position.y};
    Magic_SetEmitterPosition(m_id, &pos);
}

void AstralaxEmitter::getPosition(gx::vec3f& position) const
{
    MAGIC_POSITION pos = {0.f, 0.f};
    Magic_GetEmitterPosition(m_id, &pos);
    position = gx::vec3f(pos.x, pos.y, 0.f);
}

// This is the position found during setup; later calls to setPosition do not change it.
void AstralaxEmitter::getBasePosition(gx::vec3f& position) const
{
    position = m_basePosition;
}

void AstralaxEmitter::setScale(float scale)
{
    Magic_SetScale(m_id, scale);
}

void AstralaxEmitter::setAngle(float radians)
{
    // The new angle replaces the old one instead of adding to it; half of pi gives about 90
    // degrees.
    m_angle = radians * 180.f / AnglePi;
    Magic_SetDiagramAddition(m_id, MAGIC_DIAGRAM_DIRECTION, -1, m_angle);
    for (int type = 0; type < m_typesCount; ++type)
    {
        Magic_SetDiagramAddition(m_id, MAGIC_DIAGRAM_DIRECTION, type, m_angle);
    }
}

void AstralaxEmitter::setRandomMode(bool random)
{
    Magic_SetRandomMode(m_id, random);
}

bool AstralaxEmitter::getRandomMode() const
{
    return Magic_IsRandomMode(m_id);
}

// The box is written only on success. A library error and a rectangle without area both give false
// and leave the caller's box as it was.
bool AstralaxEmitter::getBackgroundBox(gx::box2f& box) const
{
    MAGIC_RECT rect;
    if (Magic_GetBackgroundRect(m_id, &rect) == double(MAGIC_ERROR))
    {
        return false;
    }
    if (rect.left == rect.right || rect.top == rect.bottom)
    {
        return false;
    }
    box = gx::box2f(gx::vec2f(float(rect.left), float(rect.top)),
                    gx::vec2f(float(rect.right), float(rect.bottom)));
    return true;
}
} // namespace Ostrel
