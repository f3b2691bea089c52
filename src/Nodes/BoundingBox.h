#pragma once

#include "Kernel/Values/Math.h"

namespace Ostrel
{
// A box kept up to date on request: `invalidateBoundingBox` marks it stale, the next `getBoundingBox`
// has `_updateBoundingBox` fill it again.
class BoundingBox
{
public:
    BoundingBox() = default;
    BoundingBox(const BoundingBox&) = delete;
    BoundingBox& operator=(const BoundingBox&) = delete;

    const gx::box2f& getBoundingBox()
    {
        if (m_invalidBoundingBox)
        {
            m_invalidBoundingBox = false;
            this->_updateBoundingBox(m_boundingBox);
        }
        return m_boundingBox;
    }

    void invalidateBoundingBox() { m_invalidBoundingBox = true; }
    bool isInvalidBoundingBox() const { return m_invalidBoundingBox; }

protected:
    ~BoundingBox() = default;

    virtual void _updateBoundingBox(gx::box2f& boundingBox) = 0;

private:
    gx::box2f m_boundingBox;
    bool m_invalidBoundingBox = true;
};
} // namespace Ostrel
