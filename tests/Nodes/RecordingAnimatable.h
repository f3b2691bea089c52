#pragma once

// A playing class for tests: it writes every hook it is called with, and its arguments, into a journal.

#include "Nodes/Animatable.h"

#include <string>
#include <vector>

namespace Ostrel::Tests
{
class RecordingAnimatable final : public Animatable
{
public:
    std::vector<std::string> journal;
    bool acceptPlay = true;
    bool acceptRestart = true;
    bool acceptInterrupt = true;
    // What `_getTiming` answers.
    float timing = 42.f;

protected:
    void _setLoop(bool loop) override { note("setLoop " + std::to_string(loop)); }
    void _setTiming(float value) override { note("setTiming " + number(value)); }
    float _getTiming() const override { return timing; }
    void _setSpeedFactor(float factor) override { note("setSpeedFactor " + number(factor)); }
    void _setFirstFrame() override { note("setFirstFrame"); }
    void _setLastFrame() override { note("setLastFrame"); }
    void _setReverse(bool reverse) override { note("setReverse " + std::to_string(reverse)); }
    bool _play(float time) override
    {
        note("play " + number(time));
        return acceptPlay;
    }
    bool _restart(float time, uint32_t playId) override
    {
        note("restart " + number(time) + " " + std::to_string(playId));
        return acceptRestart;
    }
    void _stop(uint32_t playId) override { note("stop " + std::to_string(playId)); }
    void _end(uint32_t playId) override { note("end " + std::to_string(playId)); }
    bool _interrupt(uint32_t playId) override
    {
        note("interrupt " + std::to_string(playId));
        return acceptInterrupt;
    }

private:
    void note(const std::string& line) { journal.push_back(line); }
    // Whole numbers are enough for the times and factors the tests use.
    static std::string number(float value) { return std::to_string(static_cast<int>(value)); }
};
} // namespace Ostrel::Tests
