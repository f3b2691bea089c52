#pragma once

namespace Ostrel
{
class RenderCameraInterface;

// Visibility and drawing. `hide` covers the object and everything drawn under it; `localHide` only the
// object's own drawing.
class Renderable
{
public:
    Renderable() = default;
    Renderable(const Renderable&) = delete;
    Renderable& operator=(const Renderable&) = delete;

    virtual void render(const RenderCameraInterface* camera, unsigned int debugMask) = 0;

protected:
    // The object's own drawing.
    virtual void _render(const RenderCameraInterface* camera);
    virtual void _debugRender(const RenderCameraInterface* camera, unsigned int debugMask);

public:
    // Nothing when the flag already has the value; otherwise stores it and runs `_hide`.
    virtual void hide(bool value);

protected:
    virtual void _localHide(bool value);
    virtual void _hide(bool value);

public:
    bool isHide() const { return m_hide; }

    // Stores the flag and runs `_localHide`, also when the value does not change.
    void localHide(bool value);
    bool isLocalHide() const { return m_localHide; }

protected:
    ~Renderable() = default;

private:
    bool m_hide = false;
    bool m_localHide = false;
};
} // namespace Ostrel
