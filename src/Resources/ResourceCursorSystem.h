#pragma once

#include "Resources/ResourceCursor.h"

namespace Ostrel
{
// A cursor the platform already keeps under a name ("IDC_ARROW", "IDC_HAND", ... or the path of a file
// cursor it set up before); it carries the name and no bytes, and always compiles.
class ResourceCursorSystem final : public ResourceCursor
{
public:
    ResourceCursorSystem() = default;

    // The name from the record's attribute 3.
    bool _loader(const Varnex::Metadata* meta) override;
    // The generic visit: cursors have no typed visit of their own.
    void accept(ResourceVisitor* visitor) override;

    const const_string& getPath() const override { return m_path; }
    // Always null with size 0.
    const uint8_t* getBuffer(uint32_t& size) const override;

private:
    const_string m_path;
};
} // namespace Ostrel
