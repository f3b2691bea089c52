#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Resources/ResourceReference.h"

#include <array>
#include <cstdint>

namespace Ostrel
{
class ResourceImage;

// One part of a window: its image resource's name, the image (held while the window is compiled) and its
// offset.
struct WindowElement
{
    const_string resourceName;
    ResourceImage* resource = nullptr;
    gx::vec2f offset;
};

// Nine image resources: element 0 is the optional background, 1 to 8 the frame's parts clockwise from
// the top-left corner (corner, top edge, corner, right edge, corner, bottom edge, corner, left edge).
class ResourceWindow final : public ResourceReference
{
public:
    static constexpr uint32_t ElementCount = 9;

    ResourceWindow() = default;

    // The element's image; null for an absent background, while not compiled, or (with an error line)
    // for an index past the last element.
    ResourceImage* getResource(uint32_t index) const;
    // The element's offset; zero (with an error line) for an index past the last element.
    const gx::vec2f& getOffset(uint32_t index) const;

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    bool _compile() override;
    void _release() override;

private:
    bool checkIndex_(uint32_t index, const char* operation) const;
    void releaseElements_();

    std::array<WindowElement, ElementCount> m_elements;
};
} // namespace Ostrel
