#pragma once

#include "Services/RenderVertex2D.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Ostrel
{
// A fixed array of N vertices rebuilt by `_updateVertices` after parts of it were marked stale. The mask
// says what to rebuild (255: everything); 0 means the array is valid. The owner asks for the array
// through `getVertices` before it draws or measures it.
template <size_t N> class FixedVertices
{
public:
    using TArrayRenderVertex2D = std::array<RenderVertex2D, N>;

    FixedVertices() = default;
    FixedVertices(const FixedVertices&) = delete;
    FixedVertices& operator=(const FixedVertices&) = delete;

    // Rebuilds with the current mask, which then becomes 0.
    void updateVertices()
    {
        this->_updateVertices(m_vertices, m_invalidateVertices);
        m_invalidateVertices = 0;
    }
    // The array, rebuilt first when some of it is stale.
    TArrayRenderVertex2D& getVertices()
    {
        if (m_invalidateVertices != 0)
        {
            updateVertices();
        }
        return m_vertices;
    }
    void invalidateVertices(uint8_t mask = 0xFF) { m_invalidateVertices |= mask; }
    uint8_t getInvalidateVertices() const { return m_invalidateVertices; }

    static constexpr size_t vertexCount = N;

protected:
    ~FixedVertices() = default;

    virtual void _updateVertices(TArrayRenderVertex2D& vertices, uint8_t invalidate) = 0;

private:
    TArrayRenderVertex2D m_vertices{};
    uint8_t m_invalidateVertices = 0xFF;
};
} // namespace Ostrel
