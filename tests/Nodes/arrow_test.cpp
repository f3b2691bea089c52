// The arrow from the application's node prototype on the real input service: its pick area after compile,
// its visibility across the window's leave and enter, following the cursor while active, its scene and
// its outline.

#include "Nodes/PickerTestKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
std::vector<std::pair<float, float>> points(const Polygon::ring_type& ring)
{
    std::vector<std::pair<float, float>> out;
    for (const gx::vec2f& point : ring)
    {
        out.emplace_back(point.x, point.y);
    }
    return out;
}

using Points = std::vector<std::pair<float, float>>;
} // namespace

TEST(Arrow, CompiledWithoutAPolygonItIsTheCursorPointWithRadiusZero)
{
    PickerTestKernel kernel;
    Arrow* arrow = kernel.arrow("arrow");
    EXPECT_TRUE(arrow->getPolygon().outer().empty());
    ASSERT_TRUE(arrow->compile());
    EXPECT_EQ(points(arrow->getPolygon().outer()), (Points{{0.f, 0.f}}));
    EXPECT_TRUE(arrow->getPolygon().inners().empty());
    EXPECT_EQ(arrow->getRadius(), 0.f);

    // A polygon is kept as given, an empty one too; removing it leaves the point again.
    Polygon triangle;
    triangle.outer() = {gx::vec2f(0.f, 0.f), gx::vec2f(4.f, 0.f), gx::vec2f(0.f, 3.f)};
    arrow->setPolygon(triangle);
    EXPECT_EQ(points(arrow->getPolygon().outer()), (Points{{0.f, 0.f}, {4.f, 0.f}, {0.f, 3.f}}));
    arrow->setPolygon(Polygon());
    EXPECT_TRUE(arrow->getPolygon().outer().empty());
    arrow->removePolygon();
    EXPECT_EQ(points(arrow->getPolygon().outer()), (Points{{0.f, 0.f}}));

    // A polygon given before the compile stays.
    Arrow* shaped = kernel.arrow("shaped");
    shaped->setPolygon(triangle);
    ASSERT_TRUE(shaped->compile());
    EXPECT_EQ(points(shaped->getPolygon().outer()).size(), 3u);
}

TEST(Arrow, AfterTheCursorLeavesAndComesBackOnlyAnArrowTheScriptHidStaysHidden)
{
    struct Case
    {
        const char* name;
        bool scriptHides;
    };
    for (const Case& c : {Case{"hidden by the script", true}, Case{"shown by the script", false}})
    {
        SCOPED_TRACE(c.name);
        PickerTestKernel kernel;
        Arrow* arrow = kernel.arrow("arrow");
        ASSERT_TRUE(arrow->enable());
        arrow->hide(c.scriptHides);
        arrow->onAppMouseLeave();
        EXPECT_TRUE(arrow->isHide());
        EXPECT_FALSE(arrow->isRenderable());
        EXPECT_EQ(arrow->isHiddenByScript(), c.scriptHides);
        arrow->onAppMouseEnter();
        EXPECT_EQ(arrow->isHide(), c.scriptHides);
        EXPECT_EQ(arrow->isRenderable(), !c.scriptHides);
    }
}

TEST(Arrow, FollowsTheCursorOnlyWhileActiveAndJumpsToItWhenActivated)
{
    PickerTestKernel kernel;
    InputServiceInterface* input = kernel.input();
    Arrow* arrow = kernel.arrow("arrow");
    arrow->disable();
    ASSERT_TRUE(arrow->compile());
    auto at = [arrow] { return std::make_pair(arrow->getLocalPosition().x, arrow->getLocalPosition().y); };

    // Inactive: the queued events move the cursor, not the arrow.
    input->pushMouseMoveEvent(0, gx::vec2f(10.f, 20.f), 1.f, 1.f, 0);
    input->update();
    EXPECT_EQ(at(), std::make_pair(0.f, 0.f));

    ASSERT_TRUE(arrow->enable());
    EXPECT_EQ(at(), std::make_pair(10.f, 20.f));
    EXPECT_EQ(arrow->getLocalPosition().z, 0.f);
    // Every kind of queued event carries it along.
    input->pushMouseButtonEvent(0, gx::vec2f(30.f, 40.f), 0, true);
    input->update();
    EXPECT_EQ(at(), std::make_pair(30.f, 40.f));
    input->pushKeyEvent(gx::vec2f(50.f, 60.f), 65, 97, true);
    input->update();
    EXPECT_EQ(at(), std::make_pair(50.f, 60.f));
    input->pushMousePositionEvent(0, gx::vec2f(70.f, 80.f));
    input->update();
    EXPECT_EQ(at(), std::make_pair(70.f, 80.f));

    // Deactivated, it is no longer told; activated again, it is told once.
    kernel.logger().clear();
    arrow->disable();
    kernel.moveCursor(5.f, 6.f);
    EXPECT_EQ(at(), std::make_pair(70.f, 80.f));
    ASSERT_TRUE(arrow->enable());
    EXPECT_EQ(at(), std::make_pair(5.f, 6.f));
    arrow->disable();
    EXPECT_FALSE(kernel.logger().contains("removeMousePositionProvider")) << kernel.errors();
}

TEST(Arrow, WithoutAnInputServiceItActivatesWhereItStands)
{
    PickerTestKernel kernel;
    Arrow* arrow = kernel.arrow("arrow");
    arrow->disable();
    arrow->setLocalPosition(gx::vec3f(3.f, 4.f, 0.f));
    kernel.provider()->unregisterService("InputService");
    EXPECT_TRUE(arrow->enable());
    EXPECT_TRUE(kernel.logger().contains("Arrow::_activate 'arrow' no input service"));
    EXPECT_EQ(arrow->getLocalPosition().x, 3.f);
    arrow->disable();
    kernel.provider()->registerService("InputService", kernel.input());
}

TEST(Arrow, ItsSceneIsThePlayersCurrentScene)
{
    PickerTestKernel kernel;
    Arrow* arrow = kernel.arrow("arrow");
    EXPECT_EQ(arrow->getScene(), nullptr);
    Scene* scene = kernel.scene("scene");
    kernel.player().setScene(scene);
    EXPECT_EQ(arrow->getScene(), scene);
    kernel.player().setScene(nullptr);
}

TEST(Arrow, TheOutlineFollowsThePolygonThroughTheWorldMatrix)
{
    PickerTestKernel kernel;
    Arrow* arrow = kernel.arrow("arrow");
    Polygon triangle;
    triangle.outer() = {gx::vec2f(0.f, 0.f), gx::vec2f(4.f, 0.f), gx::vec2f(0.f, 3.f)};
    arrow->setPolygon(triangle);
    arrow->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
    auto outline = [arrow]
    {
        Points out;
        for (const RenderVertex2D& vertex : arrow->getVertices())
        {
            EXPECT_EQ(vertex.color, 0x8080FFFFu);
            EXPECT_EQ(vertex.pos.z, 0.f);
            out.emplace_back(vertex.pos.x, vertex.pos.y);
        }
        return out;
    };
    // Closed by the first point once more.
    EXPECT_EQ(outline(), (Points{{10.f, 20.f}, {14.f, 20.f}, {10.f, 23.f}, {10.f, 20.f}}));
    // Moving the arrow rebuilds it.
    arrow->setLocalPosition(gx::vec3f(0.f, 0.f, 0.f));
    EXPECT_EQ(outline(), (Points{{0.f, 0.f}, {4.f, 0.f}, {0.f, 3.f}, {0.f, 0.f}}));
    // A single point is not closed.
    arrow->removePolygon();
    EXPECT_EQ(outline(), (Points{{0.f, 0.f}}));
}
} // namespace Ostrel::Tests
