#pragma once

#include "System/ParticleSystemInterface.h"

#include "Shims/Particles/magic.h"

namespace Ostrel
{
class AstralaxEmitterContainer;

// One emitter handed out by a container: a library emitter driven in the library's fixed steps.
class AstralaxEmitter final : public ParticleEmitterInterface
{
public:
    static constexpr int MaxParticleTypes = 19;

    AstralaxEmitter() = default;
    ~AstralaxEmitter() = default;

    bool initialize(ServiceProviderInterface* serviceProvider, AstralaxEmitterContainer* container,
                    HM_EMITTER id, const const_string& name);

    HM_EMITTER getId() const { return m_id; }
    AstralaxEmitterContainer* getContainer() const { return m_container; }

    // Gives the library emitter its authored emission back (diagram-1 factors that `stop` zeroed), so that
    // it can be handed out again.
    void restoreFactors();

    const const_string& getName() const override { return m_name; }

    void play() override;
    void stop() override;
    void pause() override;
    void restart() override;
    void playFromPosition(float timing) override;
    bool update(float timing) override;

    void setLoop(bool loop) override;
    bool getLoop() const override;
    void interrupt() override;

    void getBoundingBox(gx::box2f& box) const override;

    void setLeftBorder(float border) override;
    float getLeftBorder() const override;
    float getRightBorder() const override;
    float getDuration() const override;

    bool isIntensive() const override;
    void setEmitterTranslateWithParticle(bool with) override;
    bool changeEmitterImage(uint32_t width, uint32_t height, const unsigned char* data,
                            size_t bytes) override;
    bool changeEmitterModel(const gx::vec2f* points, uint32_t count) override;

    void setListener(ParticleEmitterListenerInterface* listener) override;

    void setPosition(const gx::vec3f& position) override;
    void getPosition(gx::vec3f& position) const override;
    void getBasePosition(gx::vec3f& position) const override;
    void setScale(float scale) override;
    void setAngle(float radians) override;

    void setRandomMode(bool random) override;
    bool getRandomMode() const override;

    bool getBackgroundBox(gx::box2f& box) const override;

    float getAngle() const { return m_angle; }

    // True the first time in a play that a flush left particles out: the flush logs it once per play.
    bool reportFlushLimit()
    {
        const bool first = !m_flushLimitReported;
        m_flushLimitReported = true;
        return first;
    }

private:
    bool setupBasePosition_();

    ServiceProviderInterface* m_serviceProvider = nullptr;
    AstralaxEmitterContainer* m_container = nullptr;
    HM_EMITTER m_id = 0;
    gx::vec3f m_basePosition;
    const_string m_name;
    double m_leftBorder = 0.0;
    double m_rightBorder = 0.0;
    double m_rate = 0.0;       // the library's update time
    double m_total_rate = 0.0; // time accumulated towards the next library step
    ParticleEmitterListenerInterface* m_listener = nullptr;
    float m_angle = 0.f; // degrees
    float m_factor[20] = {};
    int m_typesCount = 0;
    bool m_start = false; // playing
    bool m_flushLimitReported = false;
};
} // namespace Ostrel
