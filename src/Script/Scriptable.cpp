#include "Script/Scriptable.h"

#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineScope.h"

namespace Ostrel
{
Scriptable::~Scriptable()
{
    clearEmbed();
}

PyObject* Scriptable::getEmbed()
{
    if (m_embed != nullptr)
    {
        return m_embed;
    }
    PyObject* embed = this->_embedded();
    if (embed == nullptr)
    {
        return nullptr;
    }
    m_embed = embed;
    this->_embedding(m_embed);
    return m_embed;
}

void Scriptable::setEmbed(PyObject* embed)
{
    if (embed == nullptr)
    {
        return;
    }
    if (m_embed != nullptr && m_embed != embed)
    {
        // A second object replaces the first: the first must not keep a pointer to this object.
        clearEmbed();
    }
    else if (m_embed == embed)
    {
        // The caller hands over one more reference to the object already kept.
        Sapline::decref(embed);
        return;
    }
    m_embed = embed;
    this->_embedding(m_embed);
}

void Scriptable::clearEmbed()
{
    PyObject* embed = m_embed;
    if (embed == nullptr)
    {
        return;
    }
    m_embed = nullptr;
    if (!Sapline::is_initialized())
    {
        // The interpreter has ended and took its objects with it.
        return;
    }
    try
    {
        Sapline::unwrap(embed);
    }
    catch (const Sapline::Sapline_exception&)
    {
        // Not an object of the binding layer: it holds no engine pointer to empty.
    }
    Sapline::decref(embed);
}

void Scriptable::_embedding(PyObject*) {}
} // namespace Ostrel
