#pragma once

// The kernel of the tween, timing and schedule tests: the real scene player with a first scene, a node
// "node" in it handed to scripts, and frames of the player (its update, then a tick of fixed steps).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Game/PlayerTestKernel.h"
#include "Nodes/Scene.h"

#include <gtest/gtest.h>

#include <string>

namespace Ostrel::Tests
{
class TweenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kernel.start();
        scene = player()->getCurrentScene();
        ASSERT_NE(scene, nullptr);
        node = kernel.make("Node", "node");
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(scene->addChildren(node));
        ASSERT_TRUE(node->isActivate());
        kernel.give("node", node);
        ASSERT_TRUE(kernel.run("import Ostrel\n"
                               "from Ostrel import vec3f, vec4f, Color\n"
                               "heard = []\n"
                               "def cb(n, id, end):\n"
                               "    heard.append((n is node, id, end))\n"
                               "def tell(*args):\n"
                               "    heard.append(args)\n"))
            << kernel.errors();
    }

    Player* player() const { return kernel.scenePlayer(); }
    // One frame: the player's update, then a tick of `step` milliseconds.
    void frame(float step = 16.f) const
    {
        player()->update();
        player()->tick(step);
    }
    void frames(int count, float step = 16.f) const
    {
        for (int i = 0; i != count; ++i)
        {
            frame(step);
        }
    }
    bool run(const std::string& code) const
    {
        const bool done = kernel.run(code);
        EXPECT_TRUE(done) << code << "\n" << kernel.errors();
        return done;
    }
    std::string eval(const std::string& expression) const { return kernel.eval(expression); }
    // What the callbacks heard since the last call.
    std::string heard() const
    {
        const std::string said = kernel.heard();
        kernel.clearHeard();
        return said;
    }

    PlayerTestKernel kernel;
    Scene* scene = nullptr;
    Node* node = nullptr;
};

// Components compared at float precision of a value near 100.
#define EXPECT_VEC3_NEAR(value, ex, ey, ez)                                                                \
    do                                                                                                    \
    {                                                                                                     \
        const gx::vec3f v_ = (value);                                                                     \
        EXPECT_NEAR(v_.x, (ex), 1e-3);                                                                    \
        EXPECT_NEAR(v_.y, (ey), 1e-3);                                                                    \
        EXPECT_NEAR(v_.z, (ez), 1e-3);                                                                    \
    } while (false)
} // namespace Ostrel::Tests
