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
    // The setters store before they tell the class, so a hook reads the new value back.
    void _setLoop(bool loop) override
    {
        note("setLoop " + std::to_string(loop));
        stored(getLoop() == loop, "setLoop");
    }
    void _setTiming(float value) override { note("setTiming " + number(value)); }
    float _getTiming() const override { return timing; }
    void _setSpeedFactor(float factor) override
    {
        note("setSpeedFactor " + number(factor));
        stored(getSpeedFactor() == factor, "setSpeedFactor");
    }
    void _setFirstFrame() override { note("setFirstFrame"); }
    void _setLastFrame() override { note("setLastFrame"); }
    void _setReverse(bool reverse) override
    {
        note("setReverse " + std::to_string(reverse));
        stored(getReverse() == reverse, "setReverse");
    }
    bool _play(float time) override
    {
        note("play " + number(time));
        stored(getPlayTiming() == time, "play");
        return acceptPlay;
    }
    bool _restart(float time, uint32_t playId) override
    {
        note("restart " + number(time) + " " + std::to_string(playId));
        stored(getPlayTiming() == time && isPlay(), "restart");
        return acceptRestart;
    }
    // A stop and an end have left the playing state (a stop has also reset the play timing) when the class
    // hears of them.
    void _stop(uint32_t playId) override
    {
        note("stop " + std::to_string(playId));
        stored(!isPlay() && getPlayTiming() == 0.f, "stop");
    }
    void _end(uint32_t playId) override
    {
        note("end " + std::to_string(playId));
        stored(!isPlay(), "end");
    }
    bool _interrupt(uint32_t playId) override
    {
        note("interrupt " + std::to_string(playId));
        return acceptInterrupt;
    }

private:
    void note(const std::string& line) { journal.push_back(line); }
    // A hook that finds the state not yet as the command leaves it says so in the journal.
    void stored(bool asLeft, const char* hook)
    {
        if (!asLeft)
        {
            note(std::string(hook) + " heard before the state was stored");
        }
    }
    // Whole numbers are enough for the times and factors the tests use.
    static std::string number(float value) { return std::to_string(static_cast<int>(value)); }
};
} // namespace Ostrel::Tests
