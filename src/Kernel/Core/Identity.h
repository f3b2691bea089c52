#pragma once

#include "Kernel/Core/ConstString.h"

#include <cstdint>

namespace Ostrel
{
using Tolvex::const_string;

// Name, type, tag and unique id of a node or a resource. Every object takes its id from one process-wide
// counter shared by nodes and resources; the first object gets 1.
class Identity
{
public:
    Identity();
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;

    // A setter leaves the field alone when the new value compares equal.
    void setName(const const_string& name);
    const const_string& getName() const { return m_name; }

    // For a resource, the prototype name it was made under; it also names the script class that wraps
    // the object.
    void setType(const const_string& type);
    const const_string& getType() const { return m_type; }

    void setTag(const const_string& tag);
    const const_string& getTag() const { return m_tag; }

    uint32_t getUniqueId() const { return m_uniqueId; }

protected:
    ~Identity() = default;

private:
    const_string m_name;
    const_string m_type;
    const_string m_tag;
    uint32_t m_uniqueId;
};

// Assigns `value` to `field` unless the two compare equal: the rule of every name setter.
inline void setIfDifferent(const_string& field, const const_string& value)
{
    if (field == value)
    {
        return;
    }
    field = value;
}
} // namespace Ostrel
