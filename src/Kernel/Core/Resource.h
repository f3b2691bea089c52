#pragma once

namespace Ostrel
{
// The compiled state of a node or a resource: `compile` acquires what the object needs through the
// `_compile` hook, `release` gives it back through `_release`.
class Resource
{
public:
    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // True at once when already compiled. The flag is set before `_compile` runs, so a compile asked for
    // from inside `_compile` answers true.
    virtual bool compile();
    // Calls `_release` once, with the flag already cleared; nothing when not compiled.
    virtual void release();

    bool isCompile() const { return m_compile; }

    // Releases and compiles again when compiled; an uncompiled object answers true and nothing runs.
    bool recompile();

protected:
    ~Resource() = default;

    virtual bool _compile() { return true; }
    virtual void _release() {}
    virtual void _recompileComplete() {}
    virtual void _recompileFailed() {}

private:
    bool m_compile = false;
};
} // namespace Ostrel
