#pragma once

#include <cstdint>

namespace Ostrel
{
// A reference count whose step from 0 to 1 runs `_incrementZero` and whose step back to 0 runs
// `_decrementZero`. The count is never negative.
class Reference
{
public:
    Reference() = default;
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // The new count; 0 when the first reference was refused by `_incrementZero`.
    int32_t incrementReference();
    // The new count; a count of 0 stays 0 and nothing runs.
    int32_t decrementReference();
    int32_t countReference() const { return m_refcount; }

protected:
    ~Reference() = default;

    virtual bool _incrementZero() { return true; }
    virtual void _decrementZero() {}

private:
    int32_t m_refcount = 0;
};
} // namespace Ostrel
