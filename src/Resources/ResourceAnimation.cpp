/*
 * Turns an animation record into a list of frames and, on compile, resolves each frame's resource
 * name to an image and adds up the delays. The load only stores names and delays, so it has to
 * come before the compile, which refuses an empty list. Release and a failed compile share one
 * routine that gives the image references back. Access by index goes through a common range check
 * that logs.
 */
#include "Resources/ResourceAnimation.h"

#include "Kernel/Log/Logger.h"
#include "Resources/ResourceServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
OSTREL_RESOURCE_VISITOR_DEFAULT(ResourceAnimation)

bool ResourceAnimation::checkIndex_(uint32_t index, const char* operation) const
{
    // The index is unsigned, so this one comparison covers the whole range; an empty animation
    // refuses even index 0.
    if (index < m_sequence.size())
    {
        return true;
    }
    LOGGER_ERROR(m_serviceProvider)
    ("ResourceAnimation::%s: '%s' index %u out of range (count %u)", operation, getName().c_str(), index,
     getSequenceCount());
    return false;
}

float ResourceAnimation::getSequenceDelay(uint32_t index) const
{
    return checkIndex_(index, "getSequenceDelay") ? m_sequence[index].delay : 0.f;
}

ResourceImage* ResourceAnimation::getSequenceResource(uint32_t index) const
{
    return checkIndex_(index, "getSequenceResource") ? m_sequence[index].resource : nullptr;
}

const const_string& ResourceAnimation::getSequenceResourceName(uint32_t index) const
{
    // The result is a reference, so the fallback must be an object that outlives the call, not a
    // temporary.
    return checkIndex_(index, "getSequenceResourceName") ? m_sequence[index].resourceName
                                                         : const_string::none();
}

uint32_t ResourceAnimation::getLastFrameIndex() const
{
    // Without this test, 0 - 1 would wrap to the largest uint32_t.
    return m_sequence.empty() ? 0 : getSequenceCount() - 1;
}

bool ResourceAnimation::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceAnimation>(meta);
    if (record == nullptr)
    {
        return false;
    }
    for (const auto& sequence : record->get_Sequence())
    {
        AnimationSequence entry;
        entry.delay = sequence.get_Delay();
        entry.resourceName = sequence.get_ResourceName();
        // The image stays null here; it is filled in by the compile.
        m_sequence.push_back(entry);
    }
    return true;
}

void ResourceAnimation::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

bool ResourceAnimation::_compile()
{
    if (m_sequence.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ResourceAnimation::_compile: '%s' sequence count is empty", getName().c_str());
        return false;
    }
    auto* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    // Started afresh, so that compiling again after a release does not add to the old sum. Delays
    // of 100, 100 and 50 give 250.
    m_duration = 0.f;
    for (AnimationSequence& sequence : m_sequence)
    {
        ResourceReference* resource =
            resources != nullptr ? resources->getResource(sequence.resourceName) : nullptr;
        // A name that resolves to a resource of another kind ends in the branch below just like a
        // name without a resource, but it holds a reference that must be returned.
        auto* image = ResourceImage::cast(resource);
        if (image == nullptr)
        {
            // A frame must be an image; the references taken so far go back, as no release follows a
            // failed compile.
            if (resource != nullptr)
            {
                resource->decrementReference();
            }
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceAnimation::_compile: '%s' Image resource not found resource '%s'", getName().c_str(),
             sequence.resourceName.c_str());
            // Frames after the failed one still have a null image and are skipped: when the third
            // of five fails, two references go back.
            releaseFrames_();
            return false;
        }
        // An image used by two frames is fetched twice and so held twice, which matches the one
        // decrement per frame in releaseFrames_.
        sequence.resource = image;
        m_duration += sequence.delay;
    }
    return true;
}

void ResourceAnimation::_release()
{
    releaseFrames_();
}

void ResourceAnimation::releaseFrames_()
{
    for (AnimationSequence& sequence : m_sequence)
    {
        if (sequence.resource != nullptr)
        {
            ResourceImage* image = sequence.resource;
            // Cleared before the decrement, so the frame never points to an image whose reference
            // is already given back, and a second call finds nothing to release.
            sequence.resource = nullptr;
            image->decrementReference();
        }
    }
}
} // namespace Ostrel
