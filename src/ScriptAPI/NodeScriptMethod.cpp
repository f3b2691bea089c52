// The holder itself and the functions on nodes, children, transformations and playing nodes.

#include "ScriptAPI/NodeScriptMethod.h"

#include "Nodes/Animatable.h"
#include "Nodes/HotSpot.h"
#include "Nodes/Node.h"
#include "Nodes/PlayerServiceInterface.h"
#include "Nodes/Transformation3D.h"
#include "Script/Sapline/Sapline.h"
#include "Services/NodeServiceInterface.h"
#include "Services/RenderCameraInterface.h"

namespace Ostrel
{
void NodeScriptMethod::detach()
{
    m_functions.detach();
    Sapline::detach_proxy_holder(this);
}

void NodeScriptMethod::s_setScale(Transformation3D* transformation, const gx::vec3f& scale)
{
    // A zero component would make the world matrix singular; NaN compares unequal to 0 and is taken.
    if (scale.x == 0.f || scale.y == 0.f || scale.z == 0.f)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Transformation3D::setScale scale xyz not zero! (%f %f %f)", static_cast<double>(scale.x),
         static_cast<double>(scale.y), static_cast<double>(scale.z));
        // The binding layer's error path: the call raises in the script and answers nothing.
        Sapline::throw_exception();
    }
    transformation->setScale(scale);
}

void NodeScriptMethod::s_removeRelationTransformation(Transformation3D* transformation)
{
    transformation->setRelationTransformation(nullptr);
}

uint32_t NodeScriptMethod::s_play(Animatable* animatable)
{
    PlayerServiceInterface* player = need<PlayerServiceInterface>("Animatable.play");
    if (player == nullptr)
    {
        return 0;
    }
    return animatable->play(player->getTime());
}

Node* NodeScriptMethod::s_createChildren(Node* node, const const_string& type)
{
    NodeServiceInterface* nodes = need<NodeServiceInterface>("Node.createChildren");
    if (nodes == nullptr)
    {
        return nullptr;
    }
    auto* child = dynamic_cast<Node*>(nodes->createNode(type));
    if (child == nullptr)
    {
        // The node and prototype services said why.
        return nullptr;
    }
    // Parked first, so that a refused append still leaves the child with an owner; the append takes it
    // out of the holder.
    nodes->addHomeless(child);
    node->addChildren(child);
    return child;
}

PyObject* NodeScriptMethod::s_filterTag(Node* node, const const_string& tag)
{
    PyObject* list = Sapline::list_new(0);
    if (list == nullptr)
    {
        Sapline::check_error();
        return Sapline::ret_none();
    }
    // The plain walk passes over the placeholders of walks that are running.
    node->getChildren().foreach (
        [list, &tag](Node* child)
        {
            if (child->getTag() != tag)
            {
                return;
            }
            PyObject* object = Sapline::ptr_nothrow<Node*>(child);
            if (object != nullptr)
            {
                Sapline::list_appenditem(list, object);
                Py_DECREF(object);
            }
        });
    return list;
}

gx::vec2f NodeScriptMethod::s_getCameraPosition(Node* node, RenderCameraInterface* camera)
{
    if (camera == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Node.getCameraPosition '%s' camera is None", node->getName().c_str());
        return gx::vec2f(0.f, 0.f);
    }
    return node->getCameraPosition(camera);
}

Polygon NodeScriptMethod::s_getWorldPolygon(HotSpot* hotspot)
{
    Polygon world;
    polygonTransform(world, hotspot->getPolygon(), hotspot->getWorldMatrix());
    return world;
}

gx::vec2f NodeScriptMethod::s_getLocalPolygonCenter(HotSpot* hotspot)
{
    // Only the outer ring counts: the holes' points say nothing of the centre, and a count over them
    // would divide the outer ring's sum by the wrong number.
    const Polygon::ring_type& ring = hotspot->getPolygon().outer();
    size_t count = ring.size();
    if (count == 0)
    {
        return gx::vec2f(0.f, 0.f);
    }
    if (count > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
    {
        --count;
    }
    float x = 0.f;
    float y = 0.f;
    for (size_t i = 0; i != count; ++i)
    {
        x += ring[i].x;
        y += ring[i].y;
    }
    const float n = static_cast<float>(count);
    return gx::vec2f(x / n, y / n);
}

gx::vec2f NodeScriptMethod::s_getWorldPolygonCenter(HotSpot* hotspot)
{
    return gx::transformPoint(s_getLocalPolygonCenter(hotspot), hotspot->getWorldMatrix());
}
} // namespace Ostrel
