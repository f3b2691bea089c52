#pragma once

#include "Kernel/Values/Math.h"
#include "Kernel/Values/Viewport.h"
#include "Nodes/Layer.h"
#include "Nodes/NodeWeak.h"

namespace Ostrel
{
class Camera2D;

// The layer of 2D scenes. Its parallax factor scales the camera's offset when its nodes are placed on
// screen; with a render viewport it keeps a 2D camera of its own as its last child and draws its whole
// subtree through it, into that rectangle. It activates only inside a scene, and answers the visitors of
// its own class (not those of the plain node).
class Layer2D : public Layer
{
public:
    Layer2D();
    ~Layer2D();

    void visit(Visitor* visitor) override;

    void setParallaxFactor(const gx::vec2f& factor) { m_parallaxFactor = factor; }
    const gx::vec2f& getParallaxFactor() const { return m_parallaxFactor; }

    // Stores the viewport and gives it to the layer's camera at once, making the camera first when the
    // layer has none (active or not).
    void setRenderViewport(const Viewport& viewport);
    // Destroys the layer's camera; the layer draws through its parent's camera again. Nothing without a
    // render viewport.
    void removeRenderViewport();
    const Viewport& getRenderViewport() const { return m_renderViewport; }
    bool hasRenderViewport() const { return m_hasRenderViewport; }
    // The layer's own camera, or null.
    Camera2D* getLayerCamera() const;

    // The camera's render viewport begin scaled by the parallax factor, plus the point; the point itself
    // for no camera.
    gx::vec2f cameraToLocal(Camera2D* camera, const gx::vec2f& point) const;

    // The node's world position less the viewport's begin scaled by the parallax factor.
    void calcScreenPosition(gx::vec2f& out, const Viewport& viewport, Node* node) const override;

    // Draws through the layer's camera while it is still the layer's child.
    void render(const RenderCameraInterface* camera, unsigned int debugMask) override;
    // The layer's camera goes with the other children.
    void destroyAllChild() override;

protected:
    void _addChildren(Node* child) override;
    // The layer's camera taken out of the layer is no longer its camera.
    void _removeChildren(Node* child) override;
    // Fails without a scene; with a render viewport it makes the layer's camera.
    bool _activate() override;
    // Destroys the layer's camera; the render viewport stays for the next activation.
    void _deactivate() override;

private:
    void createRenderViewport_();
    // The camera, when it still lives and is still the layer's child; otherwise it is forgotten.
    Camera2D* ownCamera_();
    void forgetCamera_();
    void destroyCamera_();

    gx::vec2f m_parallaxFactor{1.f, 1.f};
    Viewport m_renderViewport;
    NodeWeak m_renderCamera;
    // The camera as handed to the node's render camera, to tell it from one set by others.
    const RenderCameraInterface* m_cameraGiven = nullptr;
    bool m_hasRenderViewport = false;
};
} // namespace Ostrel
