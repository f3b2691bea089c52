#pragma once

#include "Services/RenderVertex2D.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
// A growable vertex array rebuilt by `_updateVertices` after parts of it were marked stale. The mask
// says what to rebuild (255: everything); 0 means the array is valid.
class VectorVertices
{
public:
    using TVectorRenderVertex2D = std::vector<RenderVertex2D>;

    VectorVertices() = default;
    VectorVertices(const VectorVertices&) = delete;
    VectorVertices& operator=(const VectorVertices&) = delete;

    // Rebuilds with the current mask, which then becomes 0.
    void updateVertices()
    {
        this->_updateVertices(m_vertices, m_invalidateVertices);
        m_invalidateVertices = 0;
    }
    // The array, rebuilt first when some of it is stale.
    TVectorRenderVertex2D& getVertices()
    {
        if (m_invalidateVertices != 0)
        {
            updateVertices();
        }
        return m_vertices;
    }
    void invalidateVertices(uint8_t mask = 0xFF) { m_invalidateVertices |= mask; }
    uint8_t getInvalidateVertices() const { return m_invalidateVertices; }

protected:
    ~VectorVertices() = default;

    virtual void _updateVertices(TVectorRenderVertex2D& vertices, uint8_t invalidate) = 0;

private:
    TVectorRenderVertex2D m_vertices;
    uint8_t m_invalidateVertices = 0xFF;
};
} // namespace Ostrel
