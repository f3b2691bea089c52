#pragma once

namespace Varnex
{
class Metadata;
}

namespace Ostrel
{
// An object filled from its metadata record. The record lives only for the call: whatever the object
// keeps, it copies.
class Loadable
{
public:
    Loadable() = default;
    Loadable(const Loadable&) = delete;
    Loadable& operator=(const Loadable&) = delete;

    virtual bool _loader(const Varnex::Metadata* meta) = 0;

protected:
    ~Loadable() = default;
};
} // namespace Ostrel
