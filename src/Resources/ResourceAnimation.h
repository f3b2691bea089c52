#pragma once

#include "Kernel/Core/ConstString.h"
#include "Resources/ResourceReference.h"

#include <cstdint>
#include <vector>

namespace Ostrel
{
class ResourceImage;

// One frame of an animation: its image (held while the animation is compiled), how long it shows in
// milliseconds and the image's resource name.
struct AnimationSequence
{
    ResourceImage* resource = nullptr;
    float delay = 0.f;
    const_string resourceName;
};

// A sequence of frames, each an image resource shown for a delay. Compiling takes one reference on
// every frame's image; releasing gives them back.
class ResourceAnimation final : public ResourceReference
{
public:
    ResourceAnimation() = default;

    uint32_t getSequenceCount() const { return static_cast<uint32_t>(m_sequence.size()); }
    // The index accessors answer 0, null or the empty name, with an error line, for an index past the
    // last frame.
    float getSequenceDelay(uint32_t index) const;
    ResourceImage* getSequenceResource(uint32_t index) const;
    const const_string& getSequenceResourceName(uint32_t index) const;
    // The number of frames - 1 (0 without frames).
    uint32_t getLastFrameIndex() const;
    float getSequenceDuration() const { return m_duration; }
    const std::vector<AnimationSequence>& getSequences() const { return m_sequence; }
    void addSequence(const AnimationSequence& sequence) { m_sequence.push_back(sequence); }

    bool _loader(const Varnex::Metadata* meta) override;
    void accept(ResourceVisitor* visitor) override;

protected:
    bool _compile() override;
    void _release() override;

private:
    bool checkIndex_(uint32_t index, const char* operation) const;
    void releaseFrames_();

    std::vector<AnimationSequence> m_sequence;
    float m_duration = 0.f;
};
} // namespace Ostrel
