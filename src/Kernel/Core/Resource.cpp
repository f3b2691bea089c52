/*
 * Tracks whether an object is compiled and pairs its acquiring hook with its releasing one.
 */
#include "Kernel/Core/Resource.h"

namespace Ostrel
{
bool Resource::compile()
{
    if (m_compile)
    {
        return true;
    }
    m_compile = true;
    if (!this->_compile())
    {
        m_compile = false;
        return false;
    }
    // The flag is read again because a release made from inside `_compile` clears it, and the
    // answer is then false.
    return m_compile;
}

void Resource::release()
{
    if (!m_compile)
    {
        return;
    }
    m_compile = false;
    this->_release();
}

bool Resource::recompile()
{
    if (!m_compile)
    {
        return true;
    }
    this->_release();
    if (!this->_compile())
    {
        m_compile = false;
        this->_recompileFailed();
        return false;
    }
    this->_recompileComplete();
    return true;
}
} // namespace Ostrel
