/*
 * Each handler turns its arguments into one line and passes it to record(), which stores it and
 * then runs the test's hook, while the viewport and resolution queries answer from public fields
 * that a test can change between events.
 */
#pragma once

// An application for the input tests: it answers fixed viewports and records every handler call as a
// line of text, in the order the calls came.

#include "Support/ApplicationHostStub.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
class InputTestApplication final : public ApplicationHostStub
{
public:
    Resolution getContentResolution() const override { return contentResolution; }
    Resolution getCurrentResolution() const override { return currentResolution; }
    Viewport getRenderViewport() const override { return renderViewport; }
    void getGameViewport(float& aspect, Viewport& viewport) const override
    {
        // The aspect is derived from the same viewport, 1024 / 768 or about 1.33 by default, so
        // the two outputs agree. A changed viewport needs a height other than zero.
        aspect = gameViewport.getWidth() / gameViewport.getHeight();
        viewport = gameViewport;
    }

    bool onKeyEvent(const gx::vec2f& point, unsigned key, unsigned character, bool isDown) override
    {
        // Key 65 with character 97 pressed at (10, 20) reads "key 65 97 down (10,20)".
        record("key " + std::to_string(key) + " " + std::to_string(character) + (isDown ? " down " : " up ") +
               text(point));
        return true;
    }
    bool onMouseButtonEvent(unsigned touchId, const gx::vec2f& point, unsigned button, bool isDown) override
    {
        record("button " + std::to_string(touchId) + " " + std::to_string(button) +
               (isDown ? " down " : " up ") + text(point));
        return true;
    }
    bool onMouseMove(unsigned touchId, const gx::vec2f& point, float dx, float dy, int wheel) override
    {
        // The position comes first, then the movement, then the wheel, as in "move 0 (10,20)
        // (1,-2) 0".
        record("move " + std::to_string(touchId) + " " + text(point) + " " + text(gx::vec2f(dx, dy)) + " " +
               std::to_string(wheel));
        return false;
    }
    bool onAppMouseEnter(const gx::vec2f& point) override
    {
        record("enter " + text(point));
        return true;
    }
    void onAppMouseLeave() override { record("leave"); }

    static std::string text(const gx::vec2f& point)
    {
        // %g drops trailing zeros, so 10.0 reads 10, and keeps six significant digits, so points
        // that differ beyond them give the same text.
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "(%g,%g)", point.x, point.y);
        return buffer;
    }

    void record(const std::string& call)
    {
        // Stored before the hook runs, so the hook finds its own line last in calls. A hook that
        // triggers another handler is entered again for that call and has to end the recursion
        // itself.
        calls.push_back(call);
        if (onCall)
        {
            onCall(call);
        }
    }

    Resolution contentResolution = Resolution(1024, 768);
    Resolution currentResolution = Resolution(1024, 768);
    Viewport renderViewport = Viewport(0.f, 0.f, 1024.f, 768.f);
    Viewport gameViewport = Viewport(0.f, 0.f, 1024.f, 768.f);
    std::vector<std::string> calls;
    // Runs after each call is recorded.
    std::function<void(const std::string&)> onCall;
};
} // namespace Ostrel::Tests
