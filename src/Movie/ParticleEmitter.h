#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Polygon.h"
#include "Movie/ResourceEmitterContainer.h"
#include "Nodes/Animatable.h"
#include "Nodes/Node.h"
#include "Nodes/ResourceHolder.h"
#include "Services/RenderTextureInterface.h"
#include "Services/RenderVertex2D.h"
#include "System/ParticleSystemInterface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ostrel
{
struct RenderMaterialGroup;
struct RenderMaterial;

// The particles of one mesh of the last update: their vertices in the node's buffer, the atlas texture
// (held, so that the render service can draw after the update) and the material.
struct ParticleEmitterBatch
{
    uint32_t begin;
    uint32_t size;
    RenderTexturePtr texture;
    const RenderMaterial* material;
};

// The draw lists every particle node fills and consumes within its own update.
constexpr uint32_t MaxParticleEmitterMeshes = MaxParticleMeshFlush;
constexpr uint32_t MaxParticleEmitterParticles = MaxParticleFlush;

// A scene node playing one named emitter of a particle file. While it plays, every update advances the
// emitter, pulls its particles as draw lists, turns them into vertices with the node's colour and the atlas
// textures' rectangles and groups them into batches; every render hands the batches to the render service.
// Nothing advances or draws while the application's particle switch is off.
class ParticleEmitter final : public Node, public ParticleEmitterListenerInterface, public Animatable
{
public:
    ParticleEmitter();
    ~ParticleEmitter();

    // A different container replaces the held one and the node compiles again when compiled.
    void setResourceEmitterContainer(ResourceEmitterContainer* resource);
    ResourceEmitterContainer* getResourceEmitterContainer() const { return m_resource.get(); }

    void setEmitter(const const_string& name);
    const const_string& getEmitterName() const { return m_emitterName; }

    // While active: the emitter restarts and advances to the position; the play state does not change.
    void playFromPosition(float timing);
    void pause();
    void restart();

    void setLeftBorder(float border);
    float getLeftBorder() const;
    float getRightBorder() const;
    float getDuration() const;
    gx::box2f getEmitterBoundingBox() const;
    gx::vec3f getEmitterPosition() const;

    void setEmitterTranslateWithParticle(bool with);
    void setEmitterRelative(bool relative);
    bool getEmitterRelative() const { return m_relative; }

    // The emission area from a hit mask's opaque pixels: `setEmitterImage` names a `ResourceHIT`.
    void setEmitterImage(const const_string& name);
    const const_string& getEmitterImage() const { return m_emitterImageName; }
    void removeEmitterImage();

    // Stores the polygon closed and clockwise; when compiled, hands its triangles to the emitter.
    bool changeEmitterPolygon(const Polygon& polygon);
    const Polygon& getEmitterPolygon() const { return m_polygon; }
    void removeEmitterPolygon();

    void setStartPosition(float position) { m_startPosition = position; }
    float getStartPosition() const { return m_startPosition; }
    void setRandomMode(bool random);
    bool getRandomMode() const { return m_randomMode; }

    // The emitter made at compile; null otherwise.
    ParticleEmitterInterface* getEmitter() const { return m_emitter; }
    // The last update's vertices and batches.
    const RenderVertex2D* getVertices() const { return m_vertices.get(); }
    uint32_t getVertexCapacity() const { return m_vertexCapacity; }
    const std::vector<ParticleEmitterBatch>& getBatches() const { return m_batches; }

    void onParticleEmitterStopped() override;

protected:
    void _deactivate() override;
    void _invalidateWorldMatrix() override;
    void _update(float current, float timing) override;
    void _render(const RenderCameraInterface* camera) override;
    void _setEventListener(PyObject* listener) override;
    void _updateBoundingBox(gx::box2f& boundingBox) override;

    bool _compile() override;
    void _release() override;

    void _setLoop(bool loop) override;
    bool _play(float time) override;
    bool _restart(float time, uint32_t playId) override;
    void _stop(uint32_t playId) override;
    void _end(uint32_t playId) override;
    bool _interrupt(uint32_t playId) override;

private:
    bool particlesEnabled_() const;
    bool compileEmitter_();
    void releaseEmitter_();
    bool applyEmitterImage_();
    bool applyPolygon_();
    bool updateParticleVertex_();
    void callEvent_(int32_t event, uint32_t playId, bool natural);
    // Logs the operation's line and answers false when the node is not compiled.
    bool needCompiled_(const char* operation) const;

    ResourceHolder<ResourceEmitterContainer> m_resource;
    const_string m_emitterName;
    const_string m_emitterImageName;
    ParticleEmitterInterface* m_emitter = nullptr;
    Polygon m_polygon;
    bool m_relative = false;
    bool m_randomMode = false;
    float m_startPosition = 0.f;
    const RenderMaterialGroup* m_materialIntensive = nullptr;
    const RenderMaterialGroup* m_materialBlend = nullptr;
    std::unique_ptr<RenderVertex2D[]> m_vertices;
    uint32_t m_vertexCapacity = 0;
    std::vector<ParticleEmitterBatch> m_batches;
    bool m_translateWithParticle = true;
};
} // namespace Ostrel
