/*
 * Keeps two nodes at a fixed offset by comparing their present positions with the recorded ones.
 * The records are written by initialize and by each correcting step of update, so a movement is
 * measured from the last of these and not from the previous call.
 */
#include "Nodes/Join.h"

#include "Nodes/Node.h"

namespace Ostrel
{
namespace
{
// An error or a movement up to this squared length (half a unit) is left alone.
constexpr float JoinTolerance = 0.25f;

gx::vec2f planePosition(const Node* node)
{
    const gx::vec3f& position = node->getLocalPosition();
    return gx::vec2f(position.x, position.y);
}

void placeNode(Node* node, const gx::vec2f& position)
{
    node->setLocalPosition(gx::vec3f(position.x, position.y, 0.f));
}

float squaredLength(const gx::vec2f& value)
{
    return gx::dot(value, value);
}
} // namespace

Join::Join(Node* left, Node* right, const gx::vec2f& offset) : m_left(left), m_right(right), m_offset(offset)
{
}

Join::~Join()
{
    m_scriptHolders.unbind();
}

void Join::initialize()
{
    if (!isValid())
    {
        return;
    }
    m_leftPosition = planePosition(m_left.get());
    m_rightPosition = planePosition(m_right.get());
    if (squaredLength(m_rightPosition - m_leftPosition - m_offset) > JoinTolerance)
    {
        placeNode(m_right.get(), m_leftPosition + m_offset);
    }
}

bool Join::update()
{
    if (!isValid())
    {
        return false;
    }
    Node* left = m_left.get();
    Node* right = m_right.get();
    const gx::vec2f l = planePosition(left);
    const gx::vec2f r = planePosition(right);
    // The lengths are squared: an error of 0.4 gives 0.16 and is left alone, one of 0.6 gives 0.36
    // and goes on.
    if (squaredLength(r - l - m_offset) < JoinTolerance)
    {
        return false;
    }
    const bool leftMoved = squaredLength(l - m_leftPosition) > JoinTolerance;
    const bool rightMoved = squaredLength(r - m_rightPosition) > JoinTolerance;
    if (leftMoved && rightMoved)
    {
        // With offset (10, 0), nodes found at (0, 0) and (20, 0) have their centre at (10, 0) and
        // end at (5, 0) and (15, 0).
        const gx::vec2f centre = (l + r) * 0.5f;
        m_leftPosition = centre - m_offset * 0.5f;
        m_rightPosition = centre + m_offset * 0.5f;
        placeNode(left, m_leftPosition);
        placeNode(right, m_rightPosition);
        return true;
    }
    if (leftMoved)
    {
        m_leftPosition = l;
        m_rightPosition = l + m_offset;
        placeNode(right, m_rightPosition);
        return true;
    }
    if (rightMoved)
    {
        m_rightPosition = r;
        m_leftPosition = r - m_offset;
        placeNode(left, m_leftPosition);
        return true;
    }
    // Reached when the pair is off its offset but neither node has gone more than half a unit from
    // its record.
    return false;
}
} // namespace Ostrel
