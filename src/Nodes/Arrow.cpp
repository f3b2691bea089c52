/*
 * Keeps a node at the cursor position while it is active and draws its pick polygon as a debug
 * outline. Activation registers the node with the input service and deactivation takes it back,
 * with one flag pairing the two. Polygon and matrix changes only mark the outline stale, and
 * drawing rebuilds it. Scripts and the window's mouse events share the node's hidden state, so the
 * script's wish is kept apart from it.
 */
#include "Nodes/Arrow.h"

#include "Kernel/Core/ServiceCell.h"
#include "Kernel/Log/Logger.h"
#include "Nodes/PlayerServiceInterface.h"
#include "Nodes/PolygonOutline.h"
#include "Services/RenderMaterial.h"
#include "Services/RenderServiceInterface.h"

namespace Ostrel
{
namespace
{
constexpr uint32_t OutlineColor = 0x8080FFFFu;

// A polygon with points only in a hole does not count as empty, so code that needs the outer ring
// tests that ring itself.
bool isEmpty(const Polygon& polygon)
{
    if (!polygon.outer().empty())
    {
        return false;
    }
    for (const Polygon::ring_type& hole : polygon.inners())
    {
        if (!hole.empty())
        {
            return false;
        }
    }
    return true;
}

Polygon singlePoint()
{
    Polygon point;
    point.outer().push_back(gx::vec2f(0.f, 0.f));
    return point;
}
} // namespace

Arrow::Arrow() = default;

Arrow::~Arrow() = default;

Scene* Arrow::getScene()
{
    PlayerServiceInterface* player = getService<PlayerServiceInterface>(m_serviceProvider);
    return player != nullptr ? player->getCurrentScene() : nullptr;
}

void Arrow::hide(bool value)
{
    m_hiddenByScript = value;
    Node::hide(value);
}

void Arrow::onAppMouseLeave()
{
    // Goes to the node's hide directly: the override would record the value as the script's, and
    // the arrow would stay hidden when the cursor returns.
    Node::hide(true);
}

void Arrow::onAppMouseEnter()
{
    if (!m_hiddenByScript)
    {
        Node::hide(false);
    }
}

void Arrow::onMousePositionChange(const gx::vec2f& position)
{
    setLocalPosition(gx::vec3f(position.x, position.y, 0.f));
}

void Arrow::setPolygon(const Polygon& polygon)
{
    m_polygon = polygon;
    invalidateVertices();
}

void Arrow::removePolygon()
{
    m_polygon = singlePoint();
    invalidateVertices();
}

bool Arrow::_compile()
{
    if (isEmpty(m_polygon))
    {
        m_polygon = singlePoint();
        invalidateVertices();
    }
    return true;
}

bool Arrow::_activate()
{
    // On failure nothing is registered and the following flag stays false.
    if (!Entity::_activate())
    {
        return false;
    }
    InputServiceInterface* input = getService<InputServiceInterface>(m_serviceProvider);
    if (input == nullptr)
    {
        // The arrow stands where it is and does not follow.
        LOGGER_ERROR(m_serviceProvider)("Arrow::_activate '%s' no input service", getName().c_str());
        return true;
    }
    input->addMousePositionProvider(this);
    m_following = true;
    // Placed at once, without waiting for the first position callback.
    const gx::vec2f& cursor = input->getCursorPosition();
    setLocalPosition(gx::vec3f(cursor.x, cursor.y, 0.f));
    return true;
}

void Arrow::_deactivate()
{
    if (m_following)
    {
        // Cleared before the lookup, so a second deactivation does nothing even if the service was
        // gone.
        m_following = false;
        // Found again: the service may have gone meanwhile, and with it its providers.
        if (InputServiceInterface* input = getService<InputServiceInterface>(m_serviceProvider);
            input != nullptr)
        {
            input->removeMousePositionProvider(this);
        }
    }
    Entity::_deactivate();
}

void Arrow::_invalidateWorldMatrix()
{
    Entity::_invalidateWorldMatrix();
    // The outline is stored already moved by the world matrix, so a new matrix makes it stale even
    // when the polygon is unchanged.
    invalidateVertices();
}

void Arrow::_updateVertices(TVectorRenderVertex2D& vertices, uint8_t)
{
    if (m_polygon.outer().empty())
    {
        vertices.clear();
        return;
    }
    polygonOutline(vertices, m_polygon, getWorldMatrix(), OutlineColor);
}

void Arrow::_debugRender(const RenderCameraInterface* camera, unsigned int debugMask)
{
    Entity::_debugRender(camera, debugMask);
    if ((debugMask & DebugMaskPick) == 0 || m_polygon.outer().empty())
    {
        return;
    }
    const RenderMaterialGroup* debug = getDebugMaterial();
    RenderServiceInterface* render = getService<RenderServiceInterface>(m_serviceProvider);
    if (debug == nullptr || render == nullptr)
    {
        return;
    }
    // Rebuilds on each debug draw, stale or not; the mask is then 0, so `getVertices` does not
    // rebuild a second time.
    updateVertices();
    const TVectorRenderVertex2D& outline = getVertices();
    render->addRenderLine(camera, debug->getMaterial(0), nullptr, 0, outline.data(),
                          static_cast<uint32_t>(outline.size()));
}
} // namespace Ostrel
