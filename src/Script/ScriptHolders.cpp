#include "Script/ScriptHolders.h"

#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineScope.h"

#include <algorithm>
#include <utility>

namespace Ostrel
{
void ScriptHolders::remember(PyObject* holder)
{
    if (holder == nullptr)
    {
        return;
    }
    if (m_holders == nullptr)
    {
        m_holders = std::make_unique<std::vector<PyObject*>>();
    }
    // A holder only this list refers to can reach no script any more.
    const auto unused = std::remove_if(m_holders->begin(), m_holders->end(),
                                       [](PyObject* kept)
                                       {
                                           if (Sapline::refcount(kept) > 1)
                                           {
                                               return false;
                                           }
                                           Sapline::decref(kept);
                                           return true;
                                       });
    m_holders->erase(unused, m_holders->end());
    Sapline::incref(holder);
    m_holders->push_back(holder);
}

void ScriptHolders::unbind()
{
    if (m_holders == nullptr)
    {
        return;
    }
    const std::unique_ptr<std::vector<PyObject*>> holders = std::move(m_holders);
    if (!Sapline::is_initialized())
    {
        // The interpreter has ended and took its objects with it.
        return;
    }
    for (PyObject* holder : *holders)
    {
        try
        {
            Sapline::unwrap(holder);
        }
        catch (const Sapline::Sapline_exception&)
        {
            // Not an object of the binding layer: it holds no engine pointer to empty.
        }
        Sapline::decref(holder);
    }
}
} // namespace Ostrel
