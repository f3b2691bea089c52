#pragma once

#include "Kernel/Values/Math.h"
#include "Kernel/Values/Viewport.h"
#include "Nodes/Node.h"
#include "Nodes/NodeWeak.h"

namespace Ostrel
{
class Scene;

// Groups nodes of a scene: it is the layer of its whole subtree (a layer below it is its own and that of
// its own subtree), knows its scene and its size, and places nodes on screen for a camera.
class Layer : public Node
{
public:
    // A new layer is its own layer.
    Layer();

    // The layer stays its own whatever layer its parent passes down.
    void setLayer(Layer* layer) override;
    // The scene that holds the layer, or null.
    Scene* getScene() override;

    // Stores the flag; with a scene, the layer becomes the scene's main layer whatever the flag says.
    void setMain(bool main);
    bool isMain() const { return m_main; }
    void setSize(const gx::vec2f& size) { m_size = size; }
    const gx::vec2f& getSize() const { return m_size; }
    void setScene(Scene* scene);

    // Whether box B moved by the offset overlaps box A, touching edges included.
    virtual bool testBoundingBox(const gx::vec2f& offset, const gx::box2f& a, const gx::box2f& b) const;
    // The node's world position (x, y) less the viewport's begin corner.
    virtual void calcScreenPosition(gx::vec2f& out, const Viewport& viewport, Node* node) const;

protected:
    // A layer that leaves the scene it belongs to leaves it by any road (a removal, a removal of all the
    // scene's children, their destruction, its own): it is no longer the scene's main layer, and it has
    // no scene until a scene takes it again.
    void _changeParent(Node* oldParent, Node* newParent) override;
    // The layer's own box is not filled.
    void _updateBoundingBox(gx::box2f& boundingBox) override;

private:
    bool m_main = false;
    gx::vec2f m_size;
    NodeWeak m_scene;
};
} // namespace Ostrel
