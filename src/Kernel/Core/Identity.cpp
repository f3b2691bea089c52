#include "Kernel/Core/Identity.h"

namespace Ostrel
{
namespace
{
// Nodes and resources live on the main thread only, so a plain counter does.
uint32_t s_uniqueIdCounter = 0;
} // namespace

Identity::Identity() : m_uniqueId(++s_uniqueIdCounter) {}

void Identity::setName(const const_string& name)
{
    setIfDifferent(m_name, name);
}

void Identity::setType(const const_string& type)
{
    setIfDifferent(m_type, type);
}

void Identity::setTag(const const_string& tag)
{
    setIfDifferent(m_tag, tag);
}
} // namespace Ostrel
