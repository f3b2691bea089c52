/*
 * Counts references and runs the virtual hooks on the steps between 0 and 1.
 */
#include "Kernel/Core/Reference.h"

namespace Ostrel
{
int32_t Reference::incrementReference()
{
    ++m_refcount;
    if (m_refcount == 1 && !this->_incrementZero())
    {
        // A refusal undoes the step, so the next attempt asks the hook again.
        m_refcount = 0;
        return 0;
    }
    // The hook may have changed the count.
    return m_refcount;
}

int32_t Reference::decrementReference()
{
    if (m_refcount == 0)
    {
        return 0;
    }
    --m_refcount;
    if (m_refcount == 0)
    {
        this->_decrementZero();
    }
    return m_refcount;
}
} // namespace Ostrel
