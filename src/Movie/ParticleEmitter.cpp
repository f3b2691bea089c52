/*
 * Plays one named emitter of a particle container as a scene node and turns its live particles
 * into textured quads. Compiling takes the emitter from the container and passes on the settings
 * stored on the node. Each update advances the emitter, flushes its particles into the shared draw
 * lists and rebuilds the node's vertex buffer and batches, which rendering then submits. The
 * emitter belongs to the container, so it has to go back before the container reference is
 * dropped. Script handlers called on restart and at the end may release the node, so m_emitter is
 * tested again after such calls.
 */
#include "Movie/ParticleEmitter.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Platform/ApplicationInterface.h"
#include "Nodes/EventableCall.h"
#include "Resources/ResourceHIT.h"
#include "Resources/ResourceServiceInterface.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Services/Consts.h"
#include "Services/ParticleServiceInterface.h"
#include "Services/RenderMaterialServiceInterface.h"
#include "Services/RenderServiceInterface.h"

#include <boost/geometry/algorithms/correct.hpp>

#include <algorithm>
#include <cmath>

namespace Ostrel
{
namespace
{
// The draw lists shared by every particle node: filled and consumed within one node's update.
ParticleMesh s_meshes[MaxParticleEmitterMeshes];
// Rendering must read the node's own vertex copy and not these arrays, because the next node's
// flush overwrites them.
ParticleVertices s_particles[MaxParticleEmitterParticles];

// The render service takes fewer than 8000 vertices in one quad call: a batch goes in parts of this many.
constexpr uint32_t RenderQuadVertices = 4000;

bool isOpaqueWhite(const ColourValue& colour)
{
    // An exact comparison is enough: a total slightly off white merely takes the multiplying path
    // in mixColour.
    return colour.getR() == 1.f && colour.getG() == 1.f && colour.getB() == 1.f && colour.getA() == 1.f;
}

// A particle's colour under the node's total colour: the particle's own under opaque white, the node's word
// for a white particle, else the component-wise product.
uint32_t mixColour(uint32_t particle, const ColourValue& total, bool totalWhite, uint32_t totalWord)
{
    if (totalWhite)
    {
        return particle;
    }
    // White is one in every channel, so the product is the total itself. The word converted once
    // per update spares unpacking, multiplying and packing for each such particle.
    if (particle == 0xFFFFFFFFu)
    {
        return totalWord;
    }
    // The product includes alpha: a particle at alpha 0.5 under a node at 0.5 is drawn at about
    // 0.25.
    ColourValue colour;
    colour.setAsARGB(particle);
    return (colour * total).getAsARGB();
}

// The texture's UV rectangle narrowed to the part its image fills: an atlas smaller than its hardware
// texture (100 x 50 in 128 x 64) has its particles' atlas coordinates within the image, not the padding.
gx::vec4f usedRectangle(const RenderTextureInterface& texture)
{
    const gx::vec4f& uv = texture.getUV();
    // A hardware size of zero counts as a full texture, which keeps the division defined and the
    // rectangle unchanged.
    const float width =
        texture.getHWWidth() != 0 ? float(texture.getWidth()) / float(texture.getHWWidth()) : 1.f;
    const float height =
        texture.getHWHeight() != 0 ? float(texture.getHeight()) / float(texture.getHWHeight()) : 1.f;
    // The rectangle's first corner stays and only its extent shrinks: (0, 0, 1, 1) with a 100 x 50
    // image in 128 x 64 becomes (0, 0, 0.78125, 0.78125).
    return gx::vec4f(uv.x, uv.y, uv.x + (uv.z - uv.x) * width, uv.y + (uv.w - uv.y) * height);
}

// The four vertices of each particle: its corners through `place`, its colour under the node's, its atlas
// coordinates in the texture's rectangle.
template <class Place>
void writeQuads(RenderVertex2D* quad, const ParticleVertices* particle, uint32_t count, const ColourValue& total,
                bool totalWhite, uint32_t totalWord, const gx::vec4f& uv, Place place)
{
    const float du = uv.z - uv.x;
    const float dv = uv.w - uv.y;
    // Particle and quad advance together, so particle i of the mesh fills vertices 4 * i to 4 * i
    // + 3. The caller must provide room for count * 4 vertices.
    for (uint32_t i = 0; i != count; ++i, ++particle, quad += 4)
    {
        const uint32_t colour = mixColour(particle->color, total, totalWhite, totalWord);
        for (int corner = 0; corner != 4; ++corner)
        {
            RenderVertex2D& vertex = quad[corner];
            vertex.pos = place(particle->v[corner]);
            vertex.color = colour;
            // The particle's coordinate is a fraction of the rectangle: with uv.x 0.25 and du 0.5,
            // a fraction of 0.5 lands on 0.5.
            vertex.uv = gx::vec2f(uv.x + du * particle->uv[corner].x, uv.y + dv * particle->uv[corner].y);
            vertex.uv2 = gx::vec2f(0.f, 0.f);
        }
    }
}

bool isIdentityMatrix(const gx::mat4f& matrix)
{
    return matrix == gx::mat4f::identity();
}

// Two coordinates of a ring's ends count as the same point within single precision.
bool sameCoordinate(float a, float b)
{
    constexpr float epsilon = 1.f / 8388608.f;
    const float magnitude = std::max(std::fabs(a), std::fabs(b));
    const float difference = std::fabs(a - b);
    // Below magnitude 1 the tolerance is absolute, so it does not shrink to nothing near zero.
    // Above it grows with the value: at 1000 it is about 0.00012.
    return magnitude < 1.f ? difference <= epsilon : difference <= magnitude * epsilon;
}

// Closes a ring of three or more points whose last point is not its first.
template <class Ring> void closeRing(Ring& ring)
{
    // The size test comes first, so front and back are not read on an empty ring. Points A, B, C
    // become A, B, C, A, while a ring already given as A, B, C, A stays as it is.
    if (ring.size() >= 3 &&
        !(sameCoordinate(ring.front().x, ring.back().x) && sameCoordinate(ring.front().y, ring.back().y)))
    {
        ring.push_back(ring.front());
    }
}
} // namespace

ParticleEmitter::ParticleEmitter() = default;

// Members are destroyed after this body, so m_resource can still reach the container here.
ParticleEmitter::~ParticleEmitter()
{
    // A node destroyed while compiled gives its emitter back before the container can go.
    releaseEmitter_();
}

bool ParticleEmitter::particlesEnabled_() const
{
    const auto* application = getService<ApplicationInterface>(m_serviceProvider);
    // Without an application service particles count as enabled.
    return application == nullptr || application->getParticlesEnabled();
}

bool ParticleEmitter::needCompiled_(const char* operation) const
{
    // Callers use m_emitter without another test once this returns true, so both conditions have
    // to hold.
    if (isCompile() && m_emitter != nullptr)
    {
        return true;
    }
    LOGGER_ERROR(m_serviceProvider)("ParticleEmitter::%s '%s' can't compile", operation, getName().c_str());
    return false;
}

void ParticleEmitter::setResourceEmitterContainer(ResourceEmitterContainer* resource)
{
    // Setting the same container again keeps the running emitter and avoids a recompile.
    if (m_resource.get() == resource)
    {
        return;
    }
    // The emitter goes back to its container before the container's reference can be dropped.
    releaseEmitter_();
    m_resource.set(resource);
    // Comes after the new container is stored, because _compile reads it from m_resource.
    recompile();
}

void ParticleEmitter::setEmitter(const const_string& name)
{
    if (m_emitterName == name)
    {
        return;
    }
    m_emitterName = name;
    // The emitter is created by name in compileEmitter_, so a new name needs a new emitter.
    recompile();
}

void ParticleEmitter::playFromPosition(float timing)
{
    // An inactive node ignores the request without a log line, as it does for pause and restart,
    // unlike the calls that go through needCompiled_.
    if (isActivate() && m_emitter != nullptr)
    {
        m_emitter->playFromPosition(timing);
    }
}

void ParticleEmitter::pause()
{
    if (isActivate() && m_emitter != nullptr)
    {
        m_emitter->pause();
    }
}

// Acts on the emitter directly: unlike _restart, this path sends no restart event itself.
void ParticleEmitter::restart()
{
    if (isActivate() && m_emitter != nullptr)
    {
        m_emitter->restart();
    }
}

void ParticleEmitter::setLeftBorder(float border)
{
    // The node keeps no copy of the border. It goes to the current emitter, and compileEmitter_
    // does not pass it on to a new one.
    if (needCompiled_("setLeftBorder"))
    {
        m_emitter->setLeftBorder(border);
    }
}

float ParticleEmitter::getLeftBorder() const
{
    // Zero can be a real border or the answer of an uncompiled node; only the log line tells them
    // apart.
    return needCompiled_("getLeftBorder") ? m_emitter->getLeftBorder() : 0.f;
}

float ParticleEmitter::getRightBorder() const
{
    return needCompiled_("getRightBorder") ? m_emitter->getRightBorder() : 0.f;
}

float ParticleEmitter::getDuration() const
{
    return needCompiled_("getDuration") ? m_emitter->getDuration() : 0.f;
}

gx::box2f ParticleEmitter::getEmitterBoundingBox() const
{
    // This empty box at the origin is also the answer for an uncompiled node.
    gx::box2f box(gx::vec2f(0.f, 0.f), gx::vec2f(0.f, 0.f));
    if (needCompiled_("getEmitterBoundingBox"))
    {
        m_emitter->getBoundingBox(box);
    }
    return box;
}

gx::vec3f ParticleEmitter::getEmitterPosition() const
{
    gx::vec3f position(0.f, 0.f, 0.f);
    if (needCompiled_("getEmitterPosition"))
    {
        m_emitter->getPosition(position);
    }
    return position;
}

void ParticleEmitter::setEmitterTranslateWithParticle(bool with)
{
    // Stored even when uncompiled, since compileEmitter_ hands the value to the next emitter.
    m_translateWithParticle = with;
    if (isCompile() && m_emitter != nullptr)
    {
        m_emitter->setEmitterTranslateWithParticle(with);
    }
}

void ParticleEmitter::setEmitterRelative(bool relative)
{
    m_relative = relative;
    if (isCompile())
    {
        // The mode decides whether the emitter itself receives the node's position, which is done
        // in _invalidateWorldMatrix.
        invalidateWorldMatrix();
    }
}

void ParticleEmitter::setEmitterImage(const const_string& name)
{
    if (m_emitterImageName == name)
    {
        return;
    }
    m_emitterImageName = name;
    if (isCompile() && m_emitter != nullptr)
    {
        // A failure is only logged here, but the name stays stored. The next compile tries the
        // image again and fails if it still can't be applied.
        applyEmitterImage_();
    }
}

void ParticleEmitter::removeEmitterImage()
{
    m_emitterImageName = const_string::none();
    if (isCompile() && m_emitter != nullptr)
    {
        // A null mask of zero size replaces the image on the live emitter, without a recompile.
        m_emitter->changeEmitterImage(0, 0, nullptr, 1);
    }
}

bool ParticleEmitter::changeEmitterPolygon(const Polygon& polygon)
{
    m_polygon = polygon;
    // Closed, the outer ring clockwise and the holes counter-clockwise (y down).
    closeRing(m_polygon.outer());
    for (auto& hole : m_polygon.inners())
    {
        closeRing(hole);
    }
    // Reverses each ring whose direction does not match the one declared by the polygon type. It
    // works on the stored copy, so the caller's polygon is untouched.
    boost::geometry::correct(m_polygon);
    if (isCompile() && m_emitter != nullptr)
    {
        // The polygon stays stored even when this returns false, so a later compile meets the same
        // failure.
        return applyPolygon_();
    }
    // For an uncompiled node true means stored, not checked: triangulation waits until
    // compileEmitter_.
    return true;
}

void ParticleEmitter::removeEmitterPolygon()
{
    m_polygon.clear();
    if (isCompile() && m_emitter != nullptr)
    {
        // A null model with zero triangles replaces the polygon's triangles on the live emitter.
        m_emitter->changeEmitterModel(nullptr, 0);
    }
}

void ParticleEmitter::setRandomMode(bool random)
{
    m_randomMode = random;
    if (isCompile() && m_emitter != nullptr)
    {
        m_emitter->setRandomMode(random);
    }
}

// Looks up the hit resource by name, gives its mask to the emitter and returns the lookup's
// reference on each path out. Needs a non-null m_emitter.
bool ParticleEmitter::applyEmitterImage_()
{
    auto* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    ResourceReference* resource = resources != nullptr ? resources->getResource(m_emitterImageName) : nullptr;
    // A resource of another type gives a null hit although the lookup succeeded, so its reference
    // is returned separately below.
    auto* hit = dynamic_cast<ResourceHIT*>(resource);
    if (hit == nullptr)
    {
        if (resource != nullptr)
        {
            resource->decrementReference();
        }
        LOGGER_ERROR(m_serviceProvider)
        ("ParticleEmitter '%s' can't compile emitter hit %s", getName().c_str(), m_emitterImageName.c_str());
        return false;
    }
    const unsigned char* buffer = hit->getBuffer();
    const bool changed =
        buffer != nullptr && m_emitter->changeEmitterImage(hit->getWidth(), hit->getHeight(), buffer, 1);
    if (!changed)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ParticleEmitter::setEmitterImage %s changeEmitterImage Error image %s", getName().c_str(),
         m_emitterImageName.c_str());
    }
    // The reference is held until after changeEmitterImage, because the buffer passed to it comes
    // from this resource.
    hit->decrementReference();
    return changed;
}

bool ParticleEmitter::applyPolygon_()
{
    // A polygon without points means that no area was set. That is a success, so a node without a
    // polygon can compile.
    if (m_polygon.outer().empty() && std::all_of(m_polygon.inners().begin(), m_polygon.inners().end(),
                                                 [](const auto& hole) { return hole.empty(); }))
    {
        return true;
    }
    std::vector<gx::vec2f> points;
    if (!polygonTriangulate(m_polygon, points))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ParticleEmitter::changeEmitterPolygon '%s' wrong polygon", getName().c_str());
        return false;
    }
    if (points.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ParticleEmitter::changeEmitterPolygon '%s' empty points", getName().c_str());
        return false;
    }
    // The points come as a triangle list, three to a triangle: a square cut in two gives 6 points
    // and a count of 2.
    if (!m_emitter->changeEmitterModel(points.data(), static_cast<uint32_t>(points.size() / 3)))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ParticleEmitter::changeEmitterPolygon '%s' changeEmitterModel Error polygon", getName().c_str());
        return false;
    }
    return true;
}

// Works in two steps, first the container resource and then an emitter out of it. A failure undoes
// them in reverse order, because releaseEmitter_ reaches the container through m_resource.
bool ParticleEmitter::_compile()
{
    // A node without an emitter name fails without a log line, unlike the failures below.
    if (m_emitterName.empty())
    {
        return false;
    }
    ResourceEmitterContainer* resource = m_resource.get();
    if (resource == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("ParticleEmitter::_compile '%s' resource is null", getName().c_str());
        return false;
    }
    // Has to precede compileEmitter_, since the resource fills its container only when it
    // compiles.
    if (!m_resource.compile())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ParticleEmitter::_compile '%s' resource '%s' not compile", getName().c_str(),
         resource->getName().c_str());
        return false;
    }
    if (!compileEmitter_())
    {
        // What the compile took goes back at once: no release follows a failed compile.
        releaseEmitter_();
        m_resource.release();
        return false;
    }
    invalidateWorldMatrix();
    return true;
}

bool ParticleEmitter::compileEmitter_()
{
    ResourceEmitterContainer* resource = m_resource.get();
    const ParticleEmitterContainerInterfacePtr& container = resource->getContainer();
    if (container == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ParticleEmitter::_compile '%s' can't open container file '%s'", getName().c_str(),
         resource->getName().c_str());
        return false;
    }
    // Stored in the member at once, so that _compile can give it back when a later step fails.
    m_emitter = container->createEmitter(m_emitterName);
    if (m_emitter == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ParticleEmitter '%s' can't create emitter source '%s' - '%s'", getName().c_str(),
         resource->getName().c_str(), m_emitterName.c_str());
        return false;
    }
    // The listener is how the emitter's own end reaches the node, through
    // onParticleEmitterStopped.
    m_emitter->setListener(this);
    m_emitter->setEmitterTranslateWithParticle(m_translateWithParticle);

    auto* materials = getService<RenderMaterialServiceInterface>(m_serviceProvider);
    const Consts* consts = getService<Consts>(m_serviceProvider);
    // Missing services do not fail the compile: the groups keep their values, and a null group
    // later gives its batches a null material.
    if (materials != nullptr && consts != nullptr)
    {
        m_materialIntensive = materials->getMaterialGroup(consts->c_ParticleIntensive);
        m_materialBlend = materials->getMaterialGroup(consts->c_ParticleBlend);
    }

    // No image name means no mask, but a named image that can't be applied fails the whole
    // compile.
    if (!m_emitterImageName.empty() && !applyEmitterImage_())
    {
        return false;
    }
    m_emitter->setRandomMode(m_randomMode);
    m_emitter->setLoop(getLoop());
    return applyPolygon_();
}

// May be called repeatedly: after the first call m_emitter is null and the rest return at once.
// The failed compile, _release, a container change and the destructor rely on this.
void ParticleEmitter::releaseEmitter_()
{
    if (m_emitter == nullptr)
    {
        return;
    }
    ParticleEmitterInterface* emitter = m_emitter;
    // Cleared before the container takes the emitter back, so nothing reached from that call can
    // use or release it a second time.
    m_emitter = nullptr;
    ResourceEmitterContainer* resource = m_resource.get();
    if (resource != nullptr && resource->getContainer() != nullptr)
    {
        resource->getContainer()->releaseEmitter(emitter);
    }
}

void ParticleEmitter::_release()
{
    // Must come before m_resource.release(), after which the container may be gone and could not
    // take the emitter back.
    releaseEmitter_();
    m_resource.release();
    m_vertices.reset();
    // Reset together with the buffer: a capacity left over would make updateParticleVertex_ skip
    // the allocation and write through a null pointer.
    m_vertexCapacity = 0;
    // Batches hold texture references, so clearing them lets the node's share of the atlas
    // textures go.
    m_batches.clear();
    m_materialIntensive = nullptr;
    m_materialBlend = nullptr;
}

void ParticleEmitter::_deactivate()
{
    Node::_deactivate();
    stop();
}

void ParticleEmitter::_invalidateWorldMatrix()
{
    Node::_invalidateWorldMatrix();
    if (!isCompile() || !m_relative || m_emitter == nullptr)
    {
        return;
    }
    const gx::mat4f& world = getWorldMatrix();
    // Elements 12 and 13 are the translation of a row-vector matrix. Only this position is passed
    // on, not rotation or scale, and z is fixed at 0.
    m_emitter->setPosition(gx::vec3f(world.m[12], world.m[13], 0.f));
}

void ParticleEmitter::_update(float current, float timing)
{
    if (!isPlay() || m_emitter == nullptr || !particlesEnabled_())
    {
        return;
    }
    // The part of the step that lies before the run started is not played.
    float step = timing;
    const float playTiming = getPlayTiming();
    if (playTiming > current)
    {
        // With current 90, a step of 20 and a start at 100, the first 10 are cut and 10 are
        // played. A start at 120 would give -10, which is raised to 0.
        step = std::max(0.f, step - (playTiming - current));
    }
    m_emitter->update(step);
    // The emitter may have ended by itself and a handler may have released the node.
    if (m_emitter != nullptr)
    {
        updateParticleVertex_();
    }
}

// Rebuilds the vertices and batches from the emitter's present particles. It returns false with no
// batches when the flush gives nothing; a bad mesh is skipped and the others are still drawn.
bool ParticleEmitter::updateParticleVertex_()
{
    const ColourValue total = calcTotalColor();
    const uint32_t totalWord = total.getAsARGB();
    const bool totalWhite = isOpaqueWhite(total);

    // Cleared before the flush, so a failed flush draws nothing instead of the previous update's
    // particles.
    m_batches.clear();

    auto* particles = getService<ParticleServiceInterface>(m_serviceProvider);
    EmitterRenderFlush flush = {0, 0};
    // The flush gets an identity matrix because the node's own matrix is applied below, while the
    // vertices are written.
    if (particles == nullptr || !particles->flushEmitter(gx::mat4f::identity(), m_emitter, s_meshes,
                                                         s_particles, MaxParticleEmitterParticles, flush))
    {
        return false;
    }
    // Keeps the count within s_particles; a mesh reaching past it is rejected by the range test
    // below.
    const uint32_t particleCount = std::min(flush.particleCount, MaxParticleEmitterParticles);
    uint32_t meshCount = flush.meshCount;
    if (meshCount > MaxParticleEmitterMeshes)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ParticleEmitter::updateParticleVertex_ '%s' %u meshes, drawing the first %u", getName().c_str(),
         meshCount, MaxParticleEmitterMeshes);
        meshCount = MaxParticleEmitterMeshes;
    }

    // The buffer only grows here: 10 particles allocate 40 vertices, and a later update with 6
    // keeps them. Old contents need no copy because each batch's vertices are written anew.
    if (m_vertexCapacity < particleCount * 4)
    {
        m_vertexCapacity = particleCount * 4;
        m_vertices = std::make_unique<RenderVertex2D[]>(m_vertexCapacity);
    }

    // Unless relative, the vertices go through the node's world matrix as row vectors (not when it is the
    // identity), written in the same pass.
    const gx::mat4f& world = getWorldMatrix();
    // A relative emitter already got the node's position through setPosition, so the matrix would
    // add it a second time.
    const bool transform = !m_relative && !isIdentityMatrix(world);
    const float* m = world.m;
    const ResourceEmitterContainer* resource = m_resource.get();
    for (uint32_t index = 0; index != meshCount; ++index)
    {
        const ParticleMesh& mesh = s_meshes[index];
        RenderTextureInterface* texture =
            mesh.texture >= 0 ? resource->getAtlasTexture(static_cast<uint32_t>(mesh.texture)) : nullptr;
        // Testing begin first keeps the unsigned subtraction from wrapping, and subtracting avoids
        // an overflowing begin + size. With 100 particles, begin 90 and size 10 pass, while size
        // 11 is skipped.
        if (texture == nullptr || mesh.begin > particleCount || mesh.size > particleCount - mesh.begin)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("ParticleEmitter::updateParticleVertex_ '%s' mesh %u atlas %d of %u skipped", getName().c_str(),
             index, mesh.texture, resource->getAtlasTextureCount());
            continue;
        }
        const gx::vec4f uv = usedRectangle(*texture);
        // Vertices keep the particles' positions, so particle 10 starts at vertex 40 and a skipped
        // mesh does not shift the others.
        RenderVertex2D* quad = m_vertices.get() + size_t(mesh.begin) * 4;
        const ParticleVertices* particle = s_particles + mesh.begin;
        // The choice is made once per mesh, so the vertex loop in writeQuads needs no test of its
        // own.
        if (transform)
        {
            writeQuads(quad, particle, mesh.size, total, totalWhite, totalWord, uv,
                       [m](const gx::vec3f& p)
                       {
                           // The translation sits in elements 12 to 14: a matrix that only moves
                           // by (5, 7, 0) takes (1, 2, 0) to (6, 9, 0).
                           return gx::vec3f(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                                            p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                                            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
                       });
        }
        else
        {
            writeQuads(quad, particle, mesh.size, total, totalWhite, totalWord, uv,
                       [](const gx::vec3f& p) { return p; });
        }
        const RenderMaterialGroup* group = mesh.intense ? m_materialIntensive : m_materialBlend;
        // Batches count in vertices, not particles: a mesh with begin 10 and size 5 becomes begin
        // 40 and size 20.
        m_batches.push_back(ParticleEmitterBatch{mesh.begin * 4, mesh.size * 4, RenderTexturePtr(texture),
                                                 group != nullptr ? group->getMaterial(0) : nullptr});
    }
    return true;
}

void ParticleEmitter::_render(const RenderCameraInterface* camera)
{
    // The buffer is null until an update has had particles to write, and again after _release.
    if (!particlesEnabled_() || !isPlay() || m_vertices == nullptr)
    {
        return;
    }
    auto* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (render == nullptr)
    {
        return;
    }
    for (const ParticleEmitterBatch& batch : m_batches)
    {
        if (batch.begin + batch.size > m_vertexCapacity)
        {
            continue;
        }
        // The part size is a multiple of four, so no quad is split between calls: 10000 vertices
        // go as 4000, 4000 and 2000.
        for (uint32_t done = 0; done < batch.size; done += RenderQuadVertices)
        {
            render->addRenderQuad(camera, batch.material, &batch.texture, 1,
                                  m_vertices.get() + batch.begin + done,
                                  std::min(RenderQuadVertices, batch.size - done));
        }
    }
}

void ParticleEmitter::_setEventListener(PyObject* listener)
{
    Node::_setEventListener(listener);
    registerEvent(EVENT_PARTICLE_EMITTER_END, "onParticleEmitterEnd", listener);
    registerEvent(EVENT_PARTICLE_EMITTER_RESTART, "onParticleEmitterRestart", listener);
}

// Leaves the box as it came: the particles' extent is available through getEmitterBoundingBox
// instead.
void ParticleEmitter::_updateBoundingBox(gx::box2f&) {}

// Calls the script handler with the node's script object, the play id and whether the run ended by
// itself. Only _end passes true for natural; _stop and _restart pass false. Without a handler or a
// script object nothing is called.
void ParticleEmitter::callEvent_(int32_t event, uint32_t playId, bool natural)
{
    PyObject* handler = getEvent(event);
    if (handler == nullptr)
    {
        return;
    }
    PyObject* embed = getEmbed();
    if (embed == nullptr)
    {
        return;
    }
    EventableCall(m_serviceProvider, event, handler)
        .call("(OiO)", embed, static_cast<int>(playId), Sapline::get_bool(natural));
}

void ParticleEmitter::_setLoop(bool loop)
{
    // An uncompiled node needs nothing here, because compileEmitter_ reads getLoop() for the new
    // emitter.
    if (isCompile() && m_emitter != nullptr)
    {
        m_emitter->setLoop(loop);
    }
}

bool ParticleEmitter::_play(float)
{
    if (!isActivate() || m_emitter == nullptr)
    {
        return false;
    }
    m_emitter->play();
    if (m_startPosition > 0.f)
    {
        // Advances at once by the start position, so the first drawn particles already belong to
        // that moment of the effect.
        m_emitter->update(m_startPosition);
    }
    return true;
}

bool ParticleEmitter::_restart(float, uint32_t playId)
{
    if (!isActivate() || m_emitter == nullptr)
    {
        return false;
    }
    callEvent_(EVENT_PARTICLE_EMITTER_RESTART, playId, false);
    // The handler just called may have released the node, which leaves m_emitter null.
    if (m_emitter != nullptr)
    {
        m_emitter->restart();
    }
    return true;
}

void ParticleEmitter::_stop(uint32_t playId)
{
    if (!isActivate() || m_emitter == nullptr)
    {
        return;
    }
    m_emitter->stop();
    // Sent last, after the emitter has stopped: the handler may release the node, and nothing here
    // uses m_emitter afterwards.
    callEvent_(EVENT_PARTICLE_EMITTER_END, playId, false);
}

void ParticleEmitter::_end(uint32_t playId)
{
    callEvent_(EVENT_PARTICLE_EMITTER_END, playId, true);
}

bool ParticleEmitter::_interrupt(uint32_t)
{
    if (!needCompiled_("_interrupt"))
    {
        return false;
    }
    // Only passes the request on; no end event is sent from here.
    m_emitter->interrupt();
    return true;
}

// Called by the emitter when it stops, which can happen inside the update call in _update. That is
// why _update tests m_emitter again before it reads the particles.
void ParticleEmitter::onParticleEmitterStopped()
{
    end();
}
} // namespace Ostrel
