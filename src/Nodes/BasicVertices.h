#pragma once

#include <cstdint>

namespace Ostrel
{
// A vertex array of type TArray rebuilt by `_updateVertices` after parts of it were marked stale. The
// mask says what to rebuild (255: everything); 0 means the array is valid. Base of `VectorVertices` and
// `FixedVertices`.
template <class TArray> class BasicVertices
{
public:
    BasicVertices() = default;
    BasicVertices(const BasicVertices&) = delete;
    BasicVertices& operator=(const BasicVertices&) = delete;

    // Rebuilds with the current mask, which then becomes 0.
    void updateVertices()
    {
        this->_updateVertices(m_vertices, m_invalidateVertices);
        m_invalidateVertices = 0;
    }
    // The array, rebuilt first when some of it is stale: what the owner draws or measures.
    TArray& getVertices()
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
    ~BasicVertices() = default;

    virtual void _updateVertices(TArray& vertices, uint8_t invalidate) = 0;

private:
    TArray m_vertices{};
    uint8_t m_invalidateVertices = 0xFF;
};
} // namespace Ostrel
