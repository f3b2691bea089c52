#pragma once

#include "Resources/ResourceCursor.h"

#include <memory>

namespace Ostrel
{
// A cursor file (.ico or .cur) of the resource's pack, read whole into memory by the compile so that the
// platform can write it into its cursor cache and load it from there; the release frees the bytes.
class ResourceCursorICO final : public ResourceCursor
{
public:
    ResourceCursorICO() = default;

    // The path from the record's attribute 3.
    bool _loader(const Varnex::Metadata* meta) override;
    // The generic visit: cursors have no typed visit of their own.
    void accept(ResourceVisitor* visitor) override;

    const const_string& getPath() const override { return m_path; }
    // The file's bytes while compiled (a compiled empty file gives a buffer of size 0); null and size 0
    // otherwise.
    const uint8_t* getBuffer(uint32_t& size) const override;

protected:
    // Reads the whole file; a missing file fails with the file service's line, and a read that delivers
    // fewer bytes than the file's size fails, so no unread bytes ever reach the platform.
    bool _compile() override;
    // Frees the bytes; the path stays.
    void _release() override;

private:
    const_string m_path;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_size = 0;
};
} // namespace Ostrel
