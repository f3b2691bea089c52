// Cameras over the real node, notification and render services: the 2D camera's render viewport and
// matrices element by element in a window of the content size and with the content shown smaller, the 3D
// camera's look-at and frustum, what makes them recompute, and the cases with nothing to draw into.

#include "Nodes/CameraTestKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// The off-centre orthographic projection of the rectangle (l, t)-(r, b), near -1000, far 1000, element by
// element.
gx::mat4f orthographic(float l, float t, float r, float b)
{
    // The matrix is for row vectors, so the offsets sit in row 3. For (0, 0)-(1024, 768), x = 0
    // gives 0 - 1 = -1 and x = 1024 gives 2 - 1 = 1. Dividing by t - b, which is negative here,
    // turns content y downwards into clip y upwards: y = 0 gives 1, y = 768 gives -1. Depth runs
    // from 0 at the near plane to 1 at the far plane, so content at z = 0 lands on 0.5.
    const float n = -1000.f;
    const float f = 1000.f;
    gx::mat4f m;
    m(0, 0) = 2.f / (r - l);
    m(1, 1) = 2.f / (t - b);
    m(2, 2) = 1.f / (f - n);
    m(3, 0) = (l + r) / (l - r);
    m(3, 1) = (t + b) / (b - t);
    m(3, 2) = n / (n - f);
    m(3, 3) = 1.f;
    return m;
}

::testing::AssertionResult sameMatrix(const gx::mat4f& actual, const gx::mat4f& expected)
{
    // All 16 elements are compared, so those an expected matrix leaves unassigned count as well.
    for (int index = 0; index != 16; ++index)
    {
        // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 1000
        // may be off by 1e-3, an expected 2 / 1024 by 1e-6.
        if (std::fabs(actual.m[index] - expected.m[index]) >
            1e-6f * std::max(1.f, std::fabs(expected.m[index])))
        {
            return ::testing::AssertionFailure() << "element (" << index / 4 << ", " << index % 4 << ") is "
                                                 << actual.m[index] << ", not " << expected.m[index];
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameViewport(const Viewport& actual, const Viewport& expected)
{
    // The corners are compared to a thousandth of a unit, which leaves room for the rounding of
    // scaled values such as 34 · 600 / 768.
    if (std::fabs(actual.begin.x - expected.begin.x) > 1e-3f ||
        std::fabs(actual.begin.y - expected.begin.y) > 1e-3f ||
        std::fabs(actual.end.x - expected.end.x) > 1e-3f || std::fabs(actual.end.y - expected.end.y) > 1e-3f)
    {
        return ::testing::AssertionFailure() << "(" << actual.begin.x << ", " << actual.begin.y << ")-("
                                             << actual.end.x << ", " << actual.end.y << ")";
    }
    return ::testing::AssertionSuccess();
}

// The clip-space point of a content point through the camera's view and projection.
gx::vec2f clip(const RenderCameraInterface& camera, float x, float y)
{
    // The vector stands on the left, so the view is applied before the projection; swapping the
    // factors would give another point. The orthographic matrices here keep w at 1, and the
    // division matters only for a perspective one.
    const gx::vec4f point = gx::vec4f(x, y, 0.f, 1.f) * camera.getViewMatrix() * camera.getProjectionMatrix();
    return gx::vec2f(point.x / point.w, point.y / point.w);
}

// GoogleTest builds a new fixture for each test, so services unregistered, window sizes and
// recorded calls don't carry over from one test to the next. Within a test they do, which is why
// the loops below set up the window and clear the records themselves.
class Cameras : public testing::Test
{
protected:
    CameraTestKernel kernel;
};

// With the matrices of the Direct3D 9 render system.
class Direct3DCameras : public testing::Test
{
protected:
    CameraTestKernel kernel{CameraTestKernel::Makers::Direct3D};
};
} // namespace

// The expected values follow three steps. The local viewport is moved by the camera's position,
// each corner is clamped into the game viewport, and the result is stretched from the game
// viewport to the window. The clamped rectangle in content units is what the projection shows, the
// stretched one is where it is drawn.
TEST_F(Cameras, A2DCameraMapsItsWorldViewportWithinTheGameViewportOntoTheWindow)
{
    struct Case
    {
        const char* what;
        Resolution content;
        Resolution window;
        Viewport game;
        Viewport local;
        // The cameras here have no parent, so this is the whole offset of the world viewport.
        gx::vec3f position;
        // In window pixels, unlike the game and local viewports, which are in content units.
        Viewport render;
        // The projection rectangle, content units.
        Viewport shown;
    };
    const Resolution content(1024, 768);
    const Resolution small(800, 600);
    const Viewport whole(0.f, 0.f, 1024.f, 768.f);
    // Two rows traced: moved by 100 with an 800 wide window, the left edge is 100 · 800 / 1024 =
    // 78.125, while the right edge, 1124, is clamped to 1024 and lands on 800. With the game
    // viewport at 112 and 800 wide, the shown 112 to 912 becomes (112 - 112) · 1024 / 800 = 0 to
    // 800 · 1024 / 800 = 1024, the full window.
    const Case cases[] = {
        {"unmoved, window of the content size", content, content, whole, whole, {}, whole, whole},
        {"unmoved, content in 800 x 600", content, small, whole, whole, {}, {0.f, 0.f, 800.f, 600.f}, whole},
        // The content is cropped on the left, not scrolled.
        {"moved right by 100",
         content,
         content,
         whole,
         whole,
         {100.f, 0.f, 0.f},
         {100.f, 0.f, 1024.f, 768.f},
         {100.f, 0.f, 1024.f, 768.f}},
        {"moved right by 100 in 800 x 600",
         content,
         small,
         whole,
         whole,
         {100.f, 0.f, 0.f},
         {78.125f, 0.f, 800.f, 600.f},
         {100.f, 0.f, 1024.f, 768.f}},
        {"corners clamped one by one",
         content,
         content,
         whole,
         {-50.f, -20.f, 1100.f, 700.f},
         {},
         {0.f, 0.f, 1024.f, 700.f},
         {0.f, 0.f, 1024.f, 700.f}},
        {"begin clamped, end inside, moved down",
         content,
         small,
         whole,
         {-50.f, 0.f, 512.f, 384.f},
         {0.f, 384.f, 0.f},
         {0.f, 300.f, 400.f, 600.f},
         {0.f, 384.f, 512.f, 768.f}},
        // A game viewport of another aspect, away from the origin.
        {"game viewport 800 x 768 at 112",
         content,
         content,
         {112.f, 0.f, 912.f, 768.f},
         whole,
         {},
         whole,
         {112.f, 0.f, 912.f, 768.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kernel.application.show(c.content, c.window);
        kernel.application.gameViewport = c.game;
        Camera2D* camera = kernel.camera2D("camera");
        camera->setViewport(c.local);
        camera->setLocalPosition(c.position);
        EXPECT_TRUE(sameViewport(camera->getViewport(), c.render));
        // The position of a 2D camera goes into the projection rectangle, so the view stays the
        // identity even for the moved cases.
        EXPECT_EQ(camera->getViewMatrix(), gx::mat4f::identity());
        EXPECT_TRUE(sameMatrix(camera->getProjectionMatrix(),
                               orthographic(c.shown.begin.x, c.shown.begin.y, c.shown.end.x, c.shown.end.y)));
        // The render service was asked with those rectangles.
        const std::vector<std::string> made = kernel.recorded("makeProjectionOrthogonal");
        // Guards the back() below, which would be undefined on an empty list.
        ASSERT_FALSE(made.empty());
        // The records aren't cleared between the cases, so only the last one belongs to this
        // camera. The casts to int lose nothing because every shown rectangle in the table has
        // whole corners.
        EXPECT_EQ(made.back(), "makeProjectionOrthogonal " + std::to_string(int(c.shown.begin.x)) + " " +
                                   std::to_string(int(c.shown.begin.y)) + " " +
                                   std::to_string(int(c.shown.end.x)) + " " +
                                   std::to_string(int(c.shown.end.y)) + " -1000 1000");
        // The next case has to start with a new camera that holds no values from this one.
        camera->destroy();
    }
}

TEST_F(Cameras, TheUnmovedCameraPutsTheContentTopAtClipOne)
{
    // The projection works in content units, so the same content points must reach the same clip
    // points whatever the window size.
    for (const Resolution& window : {Resolution(1024, 768), Resolution(800, 600)})
    {
        kernel.application.show(Resolution(1024, 768), window);
        Camera2D* camera = kernel.camera2D("camera");
        camera->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
        const gx::vec2f topLeft = clip(*camera, 0.f, 0.f);
        const gx::vec2f bottomRight = clip(*camera, 1024.f, 768.f);
        const gx::vec2f middle = clip(*camera, 512.f, 384.f);
        EXPECT_FLOAT_EQ(topLeft.x, -1.f);
        EXPECT_FLOAT_EQ(topLeft.y, 1.f);
        EXPECT_FLOAT_EQ(bottomRight.x, 1.f);
        EXPECT_FLOAT_EQ(bottomRight.y, -1.f);
        // A float comparison by units in the last place has next to no tolerance around 0, so the
        // middle is checked with an absolute one.
        EXPECT_NEAR(middle.x, 0.f, 1e-6f);
        EXPECT_NEAR(middle.y, 0.f, 1e-6f);
        camera->destroy();
    }
}

TEST_F(Cameras, ACameraFollowsItsParentAndRecomputesOnlyWhenSomethingChanged)
{
    Node* parent = kernel.make("Node", "parent");
    Camera2D* camera = kernel.camera2D("camera");
    ASSERT_TRUE(parent->addChildren(camera));
    // Half the content in each direction, which leaves room to move by (200, 100) without a corner
    // being clamped.
    camera->setViewport(Viewport(0.f, 0.f, 512.f, 384.f));
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(0.f, 0.f, 512.f, 384.f)));
    kernel.recording.clearCalls();
    // Nothing changed: the stored values are answered.
    camera->getProjectionMatrix();
    camera->getViewMatrix();
    camera->getViewport();
    EXPECT_TRUE(kernel.recorded("make").empty());

    // A parent moved makes the world matrix stale, and the camera with it.
    parent->setLocalPosition(gx::vec3f(200.f, 100.f, 0.f));
    // 0 + 200 to 512 + 200 and 0 + 100 to 384 + 100.
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(200.f, 100.f, 712.f, 484.f)));
    // Counted since clearCalls(): the move and the single request after it lead to two maker calls
    // in total, so a second recomputation would show up here.
    EXPECT_EQ(kernel.recorded("make").size(), 2u);

    // The render target changes nothing else: the same name is no change, another is not recomputed
    // (the window size changed unannounced and is not seen).
    kernel.application.currentResolution = Resolution(512, 384);
    kernel.recording.clearCalls();
    EXPECT_TRUE(camera->getRenderTarget().empty());
    camera->setRenderTarget(kernel.str("Window"));
    camera->setRenderTarget(kernel.str("Window"));
    EXPECT_EQ(camera->getRenderTarget(), "Window");
    camera->setRenderTarget(kernel.str("Other"));
    EXPECT_EQ(camera->getRenderTarget(), "Other");
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(200.f, 100.f, 712.f, 484.f)));
    EXPECT_TRUE(kernel.recorded("make").empty());
    // A setter of the viewport does recompute.
    camera->setViewport(Viewport(0.f, 0.f, 512.f, 384.f));
    // The probe now shows: the world viewport (200, 100)-(712, 484) is scaled by 512 / 1024 and
    // 384 / 768, one half each.
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(100.f, 50.f, 356.f, 242.f)));
}

TEST_F(Cameras, AWindowChangeIsSeenOnlyWhileTheCameraIsActive)
{
    Camera2D* camera = kernel.camera2D("camera");
    camera->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
    // This request also fills the cache; without it the check after the change would see a first
    // computation instead of a stored value.
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(0.f, 0.f, 1024.f, 768.f)));

    // Inactive: the cached values stay.
    kernel.changeWindow(Resolution(800, 600));
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(0.f, 0.f, 1024.f, 768.f)));

    // Active: the next request recomputes.
    ASSERT_TRUE(camera->enable());
    ASSERT_TRUE(camera->isActivate());
    // Activation alone doesn't make the values stale: the window is already 800 x 600, yet the
    // viewport computed for 1024 x 768 is still answered until a change arrives while the camera
    // is active.
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(0.f, 0.f, 1024.f, 768.f)));
    kernel.changeWindow(Resolution(512, 384));
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(0.f, 0.f, 512.f, 384.f)));

    // Deactivated, it hears nothing again; destroyed while active, its observer goes with it.
    camera->disable();
    kernel.changeWindow(Resolution(1024, 768));
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(0.f, 0.f, 512.f, 384.f)));
    ASSERT_TRUE(camera->enable());
    camera->destroy();
    // Nothing is expected explicitly here. The change is sent so that an observer left behind by
    // the destroyed camera would be called and break the test.
    kernel.changeWindow(Resolution(800, 600));
}

TEST_F(Cameras, ACameraWithoutTheMaterialsActivatesAllTheSame)
{
    // Taken away before the camera exists, so neither its creation nor its activation can find the
    // service.
    kernel.provider()->unregisterService("RenderMaterialManager");
    Camera2D* camera = kernel.camera2D("camera");
    EXPECT_TRUE(camera->enable());
    EXPECT_TRUE(camera->isActivate());
    camera->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
    // Stores the values for the first window size, so that the check below proves the window
    // change was heard and not just that a first computation works.
    camera->getViewport();
    kernel.changeWindow(Resolution(800, 600));
    EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(0.f, 0.f, 800.f, 600.f)));
    camera->destroy();
}

TEST_F(Cameras, NothingToDrawIntoGivesAnEmptyViewportAndKeepsTheMatrices)
{
    struct Case
    {
        const char* what;
        Resolution window;
        Viewport game;
        Viewport local;
    };
    const Viewport whole(0.f, 0.f, 1024.f, 768.f);
    // The two rows outside the game viewport become empty through the clamping: 2000 and 2500 both
    // end at 1024, which leaves no width, and -500 and -10 both end at 0, which leaves no height.
    // The others have a zero or negative extent from the start, for instance 0 - 768 for the
    // upside down one.
    const Case cases[] = {
        {"minimised window", Resolution(0, 0), whole, whole},
        {"window without height", Resolution(1024, 0), whole, whole},
        {"game viewport without width", Resolution(1024, 768), {100.f, 0.f, 100.f, 768.f}, whole},
        {"game viewport of negative height", Resolution(1024, 768), {0.f, 768.f, 1024.f, 0.f}, whole},
        {"local viewport never set", Resolution(1024, 768), whole, {}},
        {"world viewport right of the game viewport",
         Resolution(1024, 768),
         whole,
         {2000.f, 0.f, 2500.f, 768.f}},
        {"world viewport above the game viewport",
         Resolution(1024, 768),
         whole,
         {0.f, -500.f, 1024.f, -10.f}},
        {"local viewport upside down", Resolution(1024, 768), whole, {0.f, 768.f, 1024.f, 0.f}},
    };
    const gx::mat4f previous = orthographic(0.f, 0.f, 1024.f, 768.f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case runs on a camera that has never computed anything, whose matrices are still
        // the identity, and on one that already holds a valid projection, which has to survive.
        for (bool fresh : {true, false})
        {
            // The previous pass left its own window size and game viewport in the application; the
            // check of the previous projection below needs the full ones again.
            kernel.application.show(Resolution(1024, 768), Resolution(1024, 768));
            Camera2D* camera = kernel.camera2D("camera");
            if (!fresh)
            {
                camera->setViewport(whole);
                ASSERT_TRUE(sameMatrix(camera->getProjectionMatrix(), previous));
            }
            // Both are assigned without an announcement, so it is the setViewport() below that
            // makes the camera look at them.
            kernel.application.currentResolution = c.window;
            kernel.application.gameViewport = c.game;
            kernel.recording.clearCalls();
            camera->setViewport(c.local);
            EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport()));
            EXPECT_EQ(camera->getViewMatrix(), gx::mat4f::identity());
            EXPECT_EQ(camera->getProjectionMatrix(), fresh ? gx::mat4f::identity() : previous);
            // The empty case has to be recognised before the render service is asked for any
            // matrix.
            EXPECT_TRUE(kernel.recorded("make").empty());
            camera->destroy();
        }
    }
}

TEST_F(Cameras, WithoutTheApplicationOrTheRenderServiceACameraDrawsNothing)
{
    struct Case
    {
        const char* service;
        const char* line;
    };
    for (const Case& c : {Case{"ApplicationService", "Camera2D::updateMatrix_ no application"},
                          Case{"RenderService", "Camera2D::updateMatrix_ no render service"}})
    {
        SCOPED_TRACE(c.service);
        Camera2D* camera = kernel.camera2D("camera");
        // Kept so that the same service can be registered again at the end of the pass; the next
        // case needs it.
        ServiceInterface* service = kernel.provider()->getService(c.service);
        ASSERT_NE(service, nullptr);
        kernel.provider()->unregisterService(c.service);
        // Cleared after the service is gone, so the expected line can only come from the update
        // that follows.
        kernel.logger().clear();
        camera->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
        EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport()));
        EXPECT_EQ(camera->getProjectionMatrix(), gx::mat4f::identity());
        EXPECT_TRUE(kernel.logger().contains(c.line));
        kernel.provider()->registerService(c.service, service);
        // The same camera recovers once the service is back; setting the viewport, even to the
        // same value, is enough to have it computed anew.
        camera->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
        EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport(0.f, 0.f, 1024.f, 768.f)));
        camera->destroy();
    }
}

TEST_F(Direct3DCameras, A3DCameraLooksFromItsPositionThroughTheSymmetricFrustum)
{
    CameraTestKernel& direct = kernel;
    const float fov = 0.8f;
    const float aspect = 4.f / 3.f;
    for (const Resolution& window : {Resolution(1024, 768), Resolution(800, 600)})
    {
        SCOPED_TRACE(window.getWidth());
        direct.application.show(Resolution(1024, 768), window);
        Node* parent = direct.make("Node", "parent");
        Camera3D* camera = direct.camera3D("camera");
        ASSERT_TRUE(parent->addChildren(camera));
        // The parent moves the viewport as well as the eye. The world viewport (12, 34)-(1036,
        // 802) is clamped to (12, 34)-(1024, 768), so in an 800 x 600 window it begins at 9.375,
        // 26.5625.
        parent->setLocalPosition(gx::vec3f(12.f, 34.f, 0.f));
        camera->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
        camera->setCameraPosition(gx::vec3f(500.f, 350.f, -1000.f));
        camera->setCameraInterest(gx::vec3f(500.f, 350.f, 0.f));
        camera->setCameraFOV(fov);
        camera->setCameraAspect(aspect);

        EXPECT_TRUE(sameViewport(camera->getViewport(),
                                 Viewport(12.f * float(window.getWidth()) / 1024.f,
                                          34.f * float(window.getHeight()) / 768.f, float(window.getWidth()),
                                          float(window.getHeight()))));
        // Looking along +z from the eye moved with the parent.
        gx::mat4f view = gx::mat4f::identity();
        // Eye and interest both move by (12, 34): the eye gets to (512, 384, -1000) and the
        // interest to (512, 384, 0). The direction stays exactly +z, the rotation part stays the
        // identity, and row 3 is the negated eye. If only the eye moved, the view would be tilted.
        view(3, 0) = -512.f;
        view(3, 1) = -384.f;
        view(3, 2) = 1000.f;
        EXPECT_TRUE(sameMatrix(camera->getViewMatrix(), view));
        // The frustum at the near plane from -tan(fov/2)·aspect to +tan(fov/2)·aspect and ±tan(fov/2),
        // content y downwards.
        const float half = std::tan(fov * 0.5f);
        const float l = -half * aspect;
        const float r = half * aspect;
        const float t = -half;
        const float b = half;
        const float n = 1.f;
        const float f = 10000.f;
        gx::mat4f projection;
        projection(0, 0) = 2.f * n / (r - l);
        projection(1, 1) = 2.f * n / (t - b);
        projection(2, 0) = (l + r) / (l - r);
        projection(2, 1) = (t + b) / (b - t);
        projection(2, 2) = f / (f - n);
        // Copies the view depth into w for the perspective division. With the two depth elements,
        // z = 1 gives 0 and z = 10000 gives 10000 / 10000 = 1.
        projection(2, 3) = 1.f;
        projection(3, 2) = n * f / (n - f);
        EXPECT_TRUE(sameMatrix(camera->getProjectionMatrix(), projection));
        parent->destroy();
    }
}

TEST_F(Cameras, A3DCameraRecordsTheRectanglesItHandsOverAndCountsEachInvalidation)
{
    Node* parent = kernel.make("Node", "parent");
    Camera3D* camera = kernel.camera3D("camera");
    camera->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
    camera->setCameraPosition(gx::vec3f(0.f, 0.f, -10.f));
    // Chosen so that tan(fov / 2) is 0.5 and the recorded numbers come out round.
    camera->setCameraFOV(2.f * std::atan(0.5f));
    camera->setCameraAspect(2.f);
    // A game viewport to the right of the content's middle: the frustum is off centre.
    kernel.application.gameViewport = Viewport(512.f, 0.f, 1024.f, 768.f);
    kernel.recording.clearCalls();
    // One request for the viewport is enough to compute the view and the projection too.
    camera->getViewport();
    // sx = 2·0.5·2 / 512, sy = 2·0.5 / 768.
    EXPECT_EQ(kernel.recorded("make"),
              (std::vector<std::string>{"makeViewMatrixLookAt 0 0 -10 0 0 0 0 1 0",
                                        "makeProjectionFrustum 0 -0.5 2 0.5 1 10000"}));

    const uint32_t unattached = camera->getInvalidationCounter();
    ASSERT_TRUE(parent->addChildren(camera));
    // Only growth is required here, as attaching may invalidate more than once; the exact counts
    // start from the value read afterwards.
    EXPECT_GT(camera->getInvalidationCounter(), unattached);
    const uint32_t before = camera->getInvalidationCounter();
    parent->setLocalPosition(gx::vec3f(1.f, 0.f, 0.f));
    EXPECT_EQ(camera->getInvalidationCounter(), before + 1);
    parent->getWorldMatrix();
    parent->setLocalPosition(gx::vec3f(2.f, 0.f, 0.f));
    camera->setLocalPosition(gx::vec3f(0.f, 5.f, 0.f));
    // One for each of the three moves, two of the parent and one of the camera itself. The camera
    // isn't asked for its matrices in between, so a move counts even while the earlier one is
    // still unprocessed.
    EXPECT_EQ(camera->getInvalidationCounter(), before + 3);
    // The setters of the camera's own values recompute without counting.
    camera->setCameraFOV(1.f);
    EXPECT_EQ(camera->getInvalidationCounter(), before + 3);
    // A 2D camera counts nothing.
    Camera2D* flat = kernel.camera2D("flat");
    ASSERT_TRUE(parent->addChildren(flat));
    parent->setLocalPosition(gx::vec3f(3.f, 0.f, 0.f));
    EXPECT_EQ(flat->getInvalidationCounter(), 0u);
}

TEST_F(Direct3DCameras, A3DCameraWithoutFieldOfViewOrAspectDrawsNothing)
{
    struct Case
    {
        const char* what;
        float fov;
        float aspect;
    };
    // A zero field of view leaves the frustum without width and height, a zero aspect without
    // width. The last two end in a tangent that is not a number, and since every ordered
    // comparison with such a value is false, a test for "less or equal 0" alone would let them
    // through.
    const Case cases[] = {
        {"field of view still 0", 0.f, 4.f / 3.f},
        {"aspect still 0", 0.8f, 0.f},
        {"both 0", 0.f, 0.f},
        {"field of view not a number", std::nanf(""), 1.f},
        {"field of view infinite", INFINITY, 1.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (bool fresh : {true, false})
        {
            Camera3D* camera = kernel.camera3D("camera");
            camera->setViewport(Viewport(0.f, 0.f, 1024.f, 768.f));
            camera->setCameraPosition(gx::vec3f(0.f, 0.f, -10.f));
            gx::mat4f previous = gx::mat4f::identity();
            gx::mat4f previousView = gx::mat4f::identity();
            if (!fresh)
            {
                camera->setCameraFOV(0.8f);
                camera->setCameraAspect(1.f);
                // Forces the computation with valid values, so that there are stored matrices to
                // keep.
                camera->getViewport();
                previous = camera->getProjectionMatrix();
                previousView = camera->getViewMatrix();
                // If the valid projection were the identity, this pass could not be told from the
                // fresh one.
                ASSERT_NE(previous, gx::mat4f::identity());
            }
            camera->setCameraFOV(c.fov);
            camera->setCameraAspect(c.aspect);
            EXPECT_TRUE(sameViewport(camera->getViewport(), Viewport()));
            EXPECT_EQ(camera->getProjectionMatrix(), previous);
            // The fresh pass is the telling one: an eye at z = -10 would give a view other than
            // the identity, so the view must not be stored either when the frustum is unusable.
            EXPECT_EQ(camera->getViewMatrix(), previousView);
            camera->destroy();
        }
    }
}
} // namespace Ostrel::Tests
