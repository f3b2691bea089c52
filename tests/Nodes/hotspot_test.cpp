// Hot spots picked by the real mouse picker through their 2D layer, with real Python handlers: the click
// road from the input service's queue to the handlers, the picker's rules on overlapping hot spots, the
// arrow's point, radius and polygon tests, hit-mask and shape hot spots over resources loaded by the
// resource manager, parallax and a moved camera, the debug colours and the outline drawn by a frame.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/HotSpotTestKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// The handlers of one hot spot as a dictionary: each writes what it heard with the object's name; the
// enter answers `enter`, the press `take`.
constexpr const char* s_listener = R"(
def listener(enter=True, take=True, without=()):
    def onHandleMouseEnter(obj):
        heard.append('%s enter' % obj.getName())
        return enter
    def onHandleMouseLeave(obj):
        heard.append('%s leave' % obj.getName())
    def onHandleMouseButtonEvent(obj, touch, button, down):
        heard.append('%s button %d %d %s' % (obj.getName(), touch, button, down))
        return take
    def onActivate():
        heard.append('activate')
    def onDeactivate():
        heard.append('deactivate')
    return {k: v for k, v in locals().items() if k.startswith('on') and k not in without}
)";

Polygon rectangle(float x0, float y0, float x1, float y1)
{
    Polygon polygon;
    polygon.outer() = {gx::vec2f(x0, y0), gx::vec2f(x1, y0), gx::vec2f(x1, y1), gx::vec2f(x0, y1)};
    return polygon;
}

class HotSpots : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kernel.run(s_listener)) << kernel.errors();
        ASSERT_TRUE(kernel.run("heard = []")) << kernel.errors();
        scene = kernel.scene("scene");
        layer = kernel.layer2D("layer");
        ASSERT_TRUE(scene->addChildren(layer));
        ASSERT_TRUE(scene->enable());
        kernel.player().setScene(scene);
        camera = kernel.camera2D("render");
        camera->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
        kernel.player().setRenderCamera(camera);
        // The default arrow: radius 0 and, after its compile, the one point (0, 0).
        arrow = kernel.arrow("arrow");
        ASSERT_TRUE(arrow->enable());
        kernel.picker().setArrow(arrow);
    }

    void TearDown() override { EXPECT_EQ(PyErr_Occurred(), nullptr); }

    // A hot spot in the layer with the polygon and the handlers `listener(arguments)`.
    template <class T = HotSpot> T* spot(T* made, const Polygon& polygon, const std::string& arguments = "")
    {
        if (!polygon.outer().empty())
        {
            made->setPolygon(polygon);
        }
        kernel.give("made", made);
        EXPECT_TRUE(kernel.run("made.setEventListener(**listener(" + arguments + "))")) << kernel.errors();
        EXPECT_TRUE(layer->addChildren(made));
        return made;
    }
    HotSpot* square(const char* name, const Polygon& polygon, const std::string& arguments = "")
    {
        return spot(kernel.hotspot(name), polygon, arguments);
    }

    // One frame of the game: the cursor moves to the point (the input service passes the move on, whose
    // picking pass sends enter and leave), the player's update, then the tick's node updates that push
    // the traps again.
    void frame(float x, float y)
    {
        kernel.input()->pushMouseMoveEvent(0, gx::vec2f(x, y), 0.f, 0.f, 0);
        kernel.input()->update();
        kernel.player().update(kernel.input()->getCursorPosition());
        scene->update(0.f, 16.f);
    }

    // Whether the hot spot is picked at the point: its trap's answer.
    bool picks(HotSpot* hotspot, float x, float y)
    {
        return hotspot->getPickerTrap()->pick(gx::vec2f(x, y), arrow);
    }

    std::vector<std::string> heard()
    {
        std::vector<std::string> out;
        PyObject* list = kernel.object("heard");
        for (Py_ssize_t index = 0; index != PyList_Size(list); ++index)
        {
            out.emplace_back(PyUnicode_AsUTF8(PyList_GetItem(list, index)));
        }
        PyList_SetSlice(list, 0, PyList_Size(list), nullptr);
        return out;
    }

    HotSpotTestKernel kernel;
    Scene* scene = nullptr;
    Layer2D* layer = nullptr;
    Camera2D* camera = nullptr;
    Arrow* arrow = nullptr;
};

using Heard = std::vector<std::string>;

TEST_F(HotSpots, APressQueuedInTheInputServiceReachesTheHandlersOfTheHotSpotUnderIt)
{
    HotSpot* hotspot = kernel.hotspot("spot");
    hotspot->setPolygon(rectangle(0.f, 0.f, 100.f, 100.f));
    kernel.give("spot", hotspot);
    ASSERT_TRUE(kernel.run("def enter(obj):\n"
                           "    heard.append(('enter', str(obj.getName()), obj is spot))\n"
                           "    return True\n"
                           "def press(obj, touch, button, down):\n"
                           "    heard.append((str(obj.getName()), touch, button, down))\n"
                           "    return True\n"
                           "spot.setEventListener(onHandleMouseEnter=enter, onHandleMouseButtonEvent=press)\n"))
        << kernel.errors();
    ASSERT_TRUE(layer->addChildren(hotspot));
    ASSERT_TRUE(hotspot->isActivate());
    frame(500.f, 500.f);
    kernel.input()->pushMouseButtonEvent(0, gx::vec2f(50.f, 50.f), 0, true);
    kernel.input()->update();
    EXPECT_EQ(kernel.eval("heard"), "[('enter', 'spot', True), ('spot', 0, 0, True)]") << kernel.errors();
    EXPECT_EQ(kernel.errors(), "");
}

// Two overlapping hot spots, "low" (0, 0)-(100, 100) under "up" (50, 50)-(150, 150), which the layer
// updates after it.
TEST_F(HotSpots, OverlappingHotSpotsFollowThePickersRules)
{
    const struct
    {
        const char* name;
        const char* up;
        Heard heard;
    } cases[] = {
        {"an upper hot spot that takes the enter hides the lower one", "", {"up enter", "up button 0 0 True"}},
        {"an upper hot spot that answers False lets the lower one in and below it", "enter=False, take=False",
         {"up enter", "low enter", "up button 0 0 True", "low button 0 0 True"}},
        {"without an enter handler a hot spot counts as taking its enter", "without=('onHandleMouseEnter',)",
         {"up button 0 0 True"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HotSpot* low = square("low", rectangle(0.f, 0.f, 100.f, 100.f));
        HotSpot* up = square("up", rectangle(50.f, 50.f, 150.f, 150.f), c.up);
        EXPECT_EQ(heard(), (Heard{"activate", "activate"}));
        frame(75.f, 75.f);
        kernel.player().handleMouseButtonEvent(0, gx::vec2f(75.f, 75.f), 0, true);
        EXPECT_EQ(heard(), c.heard);
        layer->removeChildren(low);
        layer->removeChildren(up);
        heard();
        kernel.picker().beginTrap();
        kernel.picker().clear();
    }
}

TEST_F(HotSpots, APickedHotSpotThatIsDeactivatedHearsItsLeave)
{
    HotSpot* hotspot = square("spot", rectangle(0.f, 0.f, 100.f, 100.f));
    frame(50.f, 50.f);
    EXPECT_EQ(heard(), (Heard{"activate", "spot enter"}));
    EXPECT_EQ(hotspot->getDebugColor(), 0xA0FF0000u);
    hotspot->disable();
    EXPECT_EQ(heard(), (Heard{"spot leave", "deactivate"}));
    EXPECT_EQ(hotspot->getDebugColor(), 0u);
    // Gone from the picker: the next pass and press find nothing.
    frame(50.f, 50.f);
    EXPECT_FALSE(kernel.player().handleMouseButtonEvent(0, gx::vec2f(50.f, 50.f), 0, true));
    EXPECT_EQ(heard(), Heard{});
}

TEST_F(HotSpots, AHotSpotInALayerThatIsNotA2DLayerIsNeverPicked)
{
    Layer* plain = kernel.layer("plain");
    ASSERT_TRUE(scene->addChildren(plain));
    HotSpot* hotspot = kernel.hotspot("spot");
    hotspot->setPolygon(rectangle(0.f, 0.f, 100.f, 100.f));
    ASSERT_TRUE(plain->addChildren(hotspot));
    ASSERT_TRUE(hotspot->isActivate());
    EXPECT_FALSE(picks(hotspot, 50.f, 50.f));
    // The same hot spot in the 2D layer is.
    ASSERT_TRUE(layer->addChildren(hotspot));
    EXPECT_TRUE(picks(hotspot, 50.f, 50.f));
}

TEST_F(HotSpots, TheArrowsPointRadiusAndPolygonDecideWhatIsTested)
{
    HotSpot* hotspot = square("spot", rectangle(0.f, 0.f, 100.f, 100.f));
    // Radius 0 and the point (0, 0): the cursor point, border included.
    ASSERT_EQ(arrow->getPolygon().outer().size(), 1u);
    for (const auto& [x, y, expected] : {std::tuple{50.f, 50.f, true}, {100.f, 50.f, true}, {0.f, 0.f, true},
                                         {100.f, 100.f, true}, {100.01f, 50.f, false}, {50.f, -0.01f, false}})
    {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(picks(hotspot, x, y), expected);
    }
    // A radius tests the cursor point only.
    arrow->setRadius(10.f);
    EXPECT_FALSE(picks(hotspot, 105.f, 50.f));
    EXPECT_TRUE(picks(hotspot, 95.f, 50.f));
    // The polygon lies 200 to the right of the cursor: picked by the polygon only there.
    Polygon aside;
    aside.outer().push_back(gx::vec2f(200.f, 0.f));
    arrow->setPolygon(aside);
    arrow->setRadius(0.00005f);
    EXPECT_FALSE(picks(hotspot, 50.f, 50.f));
    EXPECT_TRUE(picks(hotspot, -150.f, 50.f));
    arrow->setRadius(0.0001f);
    EXPECT_TRUE(picks(hotspot, 50.f, 50.f));
    EXPECT_FALSE(picks(hotspot, -150.f, 50.f));
    // A polygon crossing the hot spot's edge shares points with it.
    Polygon bar = rectangle(-10.f, -1.f, 10.f, 1.f);
    arrow->setPolygon(bar);
    arrow->setRadius(0.f);
    EXPECT_TRUE(picks(hotspot, 105.f, 50.f));
    EXPECT_FALSE(picks(hotspot, 111.f, 50.f));
    // An empty polygon picks nothing.
    arrow->setPolygon(Polygon());
    EXPECT_FALSE(picks(hotspot, 50.f, 50.f));
}

TEST_F(HotSpots, APolygonOfEitherWindingIsClosedAndPicksTheSame)
{
    // Clockwise on screen (y down) and the other way round.
    Polygon reversed;
    reversed.outer() = {gx::vec2f(0.f, 0.f), gx::vec2f(0.f, 100.f), gx::vec2f(100.f, 100.f), gx::vec2f(100.f, 0.f)};
    HotSpot* one = square("one", rectangle(0.f, 0.f, 100.f, 100.f));
    HotSpot* other = square("other", reversed);
    EXPECT_EQ(one->getPolygon().outer().size(), 5u);
    EXPECT_EQ(other->getPolygon().outer().size(), 5u);
    EXPECT_EQ(one->getPolygon().outer().front(), one->getPolygon().outer().back());
    EXPECT_EQ(std::vector<gx::vec2f>(one->getPolygon().outer().begin(), one->getPolygon().outer().end()),
              std::vector<gx::vec2f>(other->getPolygon().outer().begin(), other->getPolygon().outer().end()));
    for (const auto& [x, y] : {std::pair{50.f, 50.f}, {100.f, 0.f}, {101.f, 50.f}, {-1.f, -1.f}})
    {
        EXPECT_EQ(picks(one, x, y), picks(other, x, y)) << x << "," << y;
    }
    EXPECT_TRUE(picks(other, 50.f, 50.f));
}

TEST_F(HotSpots, ClearPointsFailsEveryTestAndCollapsesTheBox)
{
    HotSpot* hotspot = square("spot", rectangle(0.f, 0.f, 100.f, 100.f));
    hotspot->setLocalPosition(gx::vec3f(20.f, 30.f, 0.f));
    EXPECT_EQ(hotspot->getBoundingBox(), gx::box2f(gx::vec2f(20.f, 30.f), gx::vec2f(120.f, 130.f)));
    hotspot->clearPoints();
    EXPECT_TRUE(hotspot->getPolygon().outer().empty());
    EXPECT_EQ(hotspot->getBoundingBox(), gx::box2f(gx::vec2f(20.f, 30.f), gx::vec2f(20.f, 30.f)));
    const gx::mat4f identity = gx::mat4f::identity();
    const gx::mat4f at = gx::makeTranslation(gx::vec3f(20.f, 30.f, 0.f));
    EXPECT_FALSE(hotspot->testPoint(identity, gx::vec2f(0.f, 0.f), at));
    EXPECT_FALSE(hotspot->testRadius(identity, 5.f, at));
    EXPECT_FALSE(hotspot->testPolygon(identity, arrow->getPolygon(), at));
    EXPECT_FALSE(picks(hotspot, 20.f, 30.f));
}

// With parallax 0.5 and a camera whose viewport begins at (200, 0), a hot spot at world (300, 50) stands
// on screen at (200, 50); moving the camera moves it on screen.
TEST_F(HotSpots, ParallaxAndTheCameraPlaceTheHotSpotOnScreen)
{
    HotSpot* hotspot = square("spot", rectangle(0.f, 0.f, 10.f, 10.f));
    hotspot->setLocalPosition(gx::vec3f(300.f, 50.f, 0.f));
    EXPECT_TRUE(picks(hotspot, 305.f, 55.f));
    layer->setParallaxFactor(gx::vec2f(0.5f, 1.f));
    camera->setLocalPosition(gx::vec3f(200.f, 0.f, 0.f));
    EXPECT_TRUE(picks(hotspot, 205.f, 55.f));
    EXPECT_FALSE(picks(hotspot, 305.f, 55.f));
    layer->setParallaxFactor(gx::vec2f(1.f, 1.f));
    EXPECT_TRUE(picks(hotspot, 105.f, 55.f));
}

TEST_F(HotSpots, DebugColoursFollowTheLifeAndThePick)
{
    HotSpot* hotspot = kernel.hotspot("spot");
    EXPECT_EQ(hotspot->getDebugColor(), 0x80FFFFFFu);
    spot(hotspot, rectangle(0.f, 0.f, 100.f, 100.f));
    EXPECT_EQ(hotspot->getDebugColor(), 0xA0FFFFFFu);
    frame(50.f, 50.f);
    EXPECT_EQ(hotspot->getDebugColor(), 0xA0FF0000u);
    frame(500.f, 50.f);
    EXPECT_EQ(hotspot->getDebugColor(), 0xA0FFFFFFu);
    EXPECT_EQ(heard(), (Heard{"activate", "spot enter", "spot leave"}));
    layer->removeChildren(hotspot);
    EXPECT_EQ(hotspot->getDebugColor(), 0u);
}

TEST_F(HotSpots, DebugMaskOneDrawsTheOutlineClosedInTheDebugColour)
{
    HotSpot* hotspot = square("spot", rectangle(0.f, 0.f, 100.f, 50.f));
    hotspot->setLocalPosition(gx::vec3f(10.f, 20.f, 0.f));
    const std::vector<RenderVertex2D> outline = kernel.lastLine(kernel.frame(scene, camera, HotSpot::DebugMaskPick));
    const size_t points = hotspot->getPolygon().outer().size();
    ASSERT_EQ(outline.size(), points + 1);
    for (size_t index = 0; index != points; ++index)
    {
        const gx::vec2f expected = hotspot->getPolygon().outer()[index] + gx::vec2f(10.f, 20.f);
        EXPECT_EQ(gx::vec2f(outline[index].pos.x, outline[index].pos.y), expected) << index;
        EXPECT_EQ(outline[index].color, 0xA0FFFFFFu);
    }
    EXPECT_EQ(outline.back().pos, outline.front().pos);
    // Without the bit nothing is drawn.
    EXPECT_TRUE(kernel.lastLine(kernel.frame(scene, camera, 0)).empty());
}

TEST_F(HotSpots, ScriptsReachThePolygonAndTheDefaultHandleButNotThePointTest)
{
    HotSpot* hotspot = square("spot", rectangle(0.f, 0.f, 100.f, 100.f));
    kernel.give("spot", hotspot);
    EXPECT_TRUE(kernel.run("check(spot.getDefaultHandle())\n"
                           "spot.setDefaultHandle(False)\n"
                           "check(not spot.getDefaultHandle())\n"
                           "check(len(spot.getPolygon().getPoints()) == 5)\n"
                           "spot.clearPoints()\n"
                           "check(len(spot.getPolygon().getPoints()) == 0)\n"
                           "check(isinstance(spot, HotSpot) and isinstance(spot, Node))\n"))
        << kernel.errors();
    EXPECT_FALSE(hotspot->getDefaultHandle());
    const std::string log = kernel.failing("spot.testPoint(None, (0.0, 0.0), None)");
    EXPECT_NE(log.find("extract invalid find cast for"), std::string::npos) << log;
}

// The 4 x 2 mask with row 0: 0, 10, 200, 255 and row 1: 0, 0, 0, 128, and a shape, from a resource file.
class MaskedHotSpots : public HotSpots
{
protected:
    void SetUp() override
    {
        HotSpots::SetUp();
        kernel.mask("table.hit", std::string("\x00\x0a\xc8\xff\x00\x00\x00\x80", 8), 4, 2);
        kernel.mask("full.hit", std::string(64 * 32, '\xff'), 64, 32);
        kernel.loadResources(R"({"record": "Meta_ResourceHIT", "Name": "table", "Type": "ResourceHIT",
                                  "FilePath": "table.hit"},
                                 {"record": "Meta_ResourceHIT", "Name": "full", "Type": "ResourceHIT",
                                  "FilePath": "full.hit"},
                                 {"record": "Meta_ResourceHIT", "Name": "gone", "Type": "ResourceHIT",
                                  "FilePath": "gone.hit"},
                                 {"record": "Meta_ResourceShape", "Name": "wedge", "Type": "ResourceShape",
                                  "Polygon": [[0, 0], [0, 40], [40, 0]]})");
    }

    // A mask hot spot over the resource at (10, 10) in the layer.
    HotSpotImage* image(const char* name, const char* mask, float alphaTest)
    {
        HotSpotImage* made = kernel.hotspotImage(name);
        made->setResourceHIT(kernel.resource<ResourceHIT>(mask));
        made->setAlphaTest(alphaTest);
        made->setLocalPosition(gx::vec3f(10.f, 10.f, 0.f));
        return spot(made, Polygon());
    }
};

TEST_F(MaskedHotSpots, AMaskHotSpotTestsItsRectangleThenThePixelUnderTheArrow)
{
    HotSpotImage* table = image("table", "table", 0.5f);
    ASSERT_TRUE(table->isActivate()) << kernel.errors();
    EXPECT_EQ(table->getWidth(), 4u);
    EXPECT_EQ(table->getHeight(), 2u);
    EXPECT_EQ(table->getPolygon().outer().size(), 5u);
    EXPECT_EQ(table->getBoundingBox(), gx::box2f(gx::vec2f(10.f, 10.f), gx::vec2f(14.f, 12.f)));
    for (const auto& [x, y, expected] : {std::tuple{12.9f, 10.1f, true}, {11.f, 10.f, false}, {13.f, 11.5f, true},
                                         {14.f, 10.f, false}, {9.9f, 10.f, false}, {13.5f, 12.5f, false}})
    {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(picks(table, x, y), expected);
    }
    // A radius reads the level under it: in level 1 (2 x 1) the pixel (0, 0) is the maximum of 0, 10, 0, 0
    // and (1, 0) that of 200, 255, 0, 128.
    arrow->setRadius(2.f);
    EXPECT_FALSE(picks(table, 11.f, 11.f));
    EXPECT_TRUE(picks(table, 13.f, 11.f));
    EXPECT_TRUE(picks(table, 15.5f, 10.f));
    EXPECT_FALSE(picks(table, 16.5f, 10.f));
    // A polygon of more than one point inside the rectangle needs no pixel.
    arrow->setPolygon(rectangle(-0.1f, -0.1f, 0.1f, 0.1f));
    arrow->setRadius(0.f);
    EXPECT_TRUE(picks(table, 10.5f, 10.5f));
    // A rise of the alpha test refuses the pixel of 200.
    arrow->removePolygon();
    table->setAlphaTest(0.9f);
    EXPECT_FALSE(picks(table, 12.5f, 10.5f));
    EXPECT_TRUE(picks(table, 13.5f, 10.5f));
}

TEST_F(MaskedHotSpots, InactiveMaskAndShapeHotSpotsFailTheRadiusAndPolygonTests)
{
    HotSpotImage* full = image("full", "full", 0.f);
    HotSpotShape* wedge = kernel.hotspotShape("wedge");
    wedge->setResourceShape(kernel.resource<ResourceShape>("wedge"));
    spot(wedge, Polygon());
    ASSERT_TRUE(wedge->isActivate()) << kernel.errors();
    EXPECT_EQ(wedge->getPolygon().outer().size(), 4u);
    const gx::mat4f identity = gx::mat4f::identity();
    const gx::mat4f at = gx::makeTranslation(gx::vec3f(5.f, 5.f, 0.f));
    for (HotSpot* hotspot : std::initializer_list<HotSpot*>{full, wedge})
    {
        SCOPED_TRACE(hotspot->getName().c_str());
        EXPECT_TRUE(hotspot->testRadius(identity, 3.f, at));
        EXPECT_TRUE(hotspot->testPolygon(identity, arrow->getPolygon(), at));
        hotspot->disable();
        ASSERT_FALSE(hotspot->isActivate());
        EXPECT_FALSE(hotspot->testRadius(identity, 3.f, at));
        EXPECT_FALSE(hotspot->testPolygon(identity, arrow->getPolygon(), at));
        // The point test is the plain rectangle test.
        EXPECT_TRUE(hotspot->testPoint(identity, gx::vec2f(0.f, 0.f), at));
    }
}

TEST_F(MaskedHotSpots, AShapeHotSpotPicksWithItsResourcesPolygon)
{
    HotSpotShape* wedge = kernel.hotspotShape("wedge");
    wedge->setResourceShape(kernel.resource<ResourceShape>("wedge"));
    spot(wedge, Polygon());
    EXPECT_TRUE(picks(wedge, 15.f, 15.f));
    EXPECT_TRUE(picks(wedge, 20.f, 20.f));
    EXPECT_FALSE(picks(wedge, 21.f, 21.f));
    // Compiled again with the same resource, nothing changes; without one it fails.
    wedge->setResourceShape(kernel.resource<ResourceShape>("wedge"));
    EXPECT_TRUE(wedge->isActivate());
    kernel.logger().clear();
    wedge->setResourceShape(nullptr);
    EXPECT_FALSE(wedge->isActivate());
    EXPECT_TRUE(kernel.logger().contains("HotSpotShape::_compile: 'wedge' resource is null"));
}

TEST_F(MaskedHotSpots, CompileFailuresOfMaskHotSpots)
{
    kernel.logger().clear();
    HotSpotImage* none = kernel.hotspotImage("none");
    EXPECT_FALSE(none->compile());
    EXPECT_TRUE(kernel.logger().contains("HotSpotImage::_compile: 'none' resource is null"));
    HotSpotImage* gone = kernel.hotspotImage("lost");
    gone->setResourceHIT(kernel.resource<ResourceHIT>("gone"));
    EXPECT_FALSE(gone->compile());
    EXPECT_TRUE(kernel.logger().contains("HotSpotImage::_compile: 'lost' can't compile HIT resource 'gone'"));
    EXPECT_EQ(kernel.resource<ResourceHIT>("gone")->countReference(), 0u);
    // The mask is held while the node is compiled, and given back with its release.
    HotSpotImage* table = image("table", "table", 0.5f);
    EXPECT_EQ(kernel.resource<ResourceHIT>("table")->countReference(), 1u);
    table->release();
    EXPECT_EQ(kernel.resource<ResourceHIT>("table")->countReference(), 0u);
}

TEST_F(MaskedHotSpots, AScreenMatrixThatCannotBeInvertedPicksNothing)
{
    HotSpotImage* full = image("full", "full", 0.f);
    arrow->setRadius(3.f);
    EXPECT_TRUE(picks(full, 20.f, 20.f));
    const gx::mat4f flat = gx::makeScale(gx::vec3f(0.f, 1.f, 1.f));
    const gx::mat4f at = gx::makeTranslation(gx::vec3f(0.f, 5.f, 0.f));
    EXPECT_FALSE(full->testRadius(flat, 3.f, at));
    EXPECT_TRUE(full->testRadius(gx::mat4f::identity(), 3.f, at));
    // A node scaled to 0 on one axis.
    full->setScale(gx::vec3f(1.f, 0.f, 1.f));
    EXPECT_FALSE(picks(full, 10.f, 10.f));
}

TEST_F(MaskedHotSpots, ScriptsSeeTheMaskSizeAndALineWithoutAMask)
{
    HotSpotImage* table = image("table", "table", 0.5f);
    HotSpotImage* bare = kernel.hotspotImage("bare");
    kernel.give("table", table);
    kernel.give("bare", bare);
    kernel.logger().clear();
    EXPECT_TRUE(kernel.run("check(table.getWidth() == 4 and table.getHeight() == 2)\n"
                           "table.setAlphaTest(0.25)\n"
                           "check(table.getAlphaTest() == 0.25)\n"
                           "check(bare.getWidth() == 0 and bare.getHeight() == 0)\n"
                           "check(isinstance(bare, HotSpot))\n"))
        << kernel.errors();
    EXPECT_TRUE(kernel.logger().contains("HotSpot::getWidth bare not compiled"));
    EXPECT_TRUE(kernel.logger().contains("HotSpot::getHeight bare not compiled"));
}
} // namespace
} // namespace Ostrel::Tests
