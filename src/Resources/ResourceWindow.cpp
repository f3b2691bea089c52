/*
 * Fills a window's nine elements from a metadata record and turns their names into counted image
 * references. Loading only stores names and offsets; compiling looks the images up through the
 * resource service and either holds a reference for each named element or, at the first failure,
 * gives them all back. Releasing returns the same references, so the getters yield images only
 * between a successful compile and the release.
 */
#include "Resources/ResourceWindow.h"

#include "Kernel/Log/Logger.h"
#include "Resources/ResourceServiceInterface.h"
#include "Kernel/Core/ServiceCell.h"
#include "Metadata/MetaDataBlock.h"
#include "Resources/CheckedCast.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceVisitor.h"

namespace Ostrel
{
OSTREL_RESOURCE_VISITOR_DEFAULT(ResourceWindow)

bool ResourceWindow::checkIndex_(uint32_t index, const char* operation) const
{
    if (index < ElementCount)
    {
        return true;
    }
    LOGGER_ERROR(m_serviceProvider)
    ("ResourceWindow::%s: '%s' index %u out of range (count %u)", operation, getName().c_str(), index,
     ElementCount);
    return false;
}

ResourceImage* ResourceWindow::getResource(uint32_t index) const
{
    return checkIndex_(index, "getResource") ? m_elements[index].resource : nullptr;
}

const gx::vec2f& ResourceWindow::getOffset(uint32_t index) const
{
    // Returned by reference, so the fallback must outlive the call: a static does, a plain local
    // would dangle.
    static const gx::vec2f zero;
    return checkIndex_(index, "getOffset") ? m_elements[index].offset : zero;
}

bool ResourceWindow::_loader(const Varnex::Metadata* meta)
{
    const auto* record = checked_cast<const Quorbin::Meta_DataBlock::Meta_ResourceWindow>(meta);
    if (record == nullptr)
    {
        return false;
    }
    // Only the background may be absent from the record. Its name is then left alone, and _compile
    // skips the element if that name is empty.
    if (record->has_BackgroundImage())
    {
        m_elements[0].resourceName = record->get_BackgroundImage();
    }
    m_elements[1].resourceName = record->get_LeftTopImage();
    m_elements[2].resourceName = record->get_TopImage();
    m_elements[3].resourceName = record->get_RightTopImage();
    m_elements[4].resourceName = record->get_RightImage();
    m_elements[5].resourceName = record->get_RightBottomImage();
    m_elements[6].resourceName = record->get_BottomImage();
    m_elements[7].resourceName = record->get_LeftBottomImage();
    m_elements[8].resourceName = record->get_LeftImage();
    m_elements[1].offset = record->get_LeftTopOffset();
    m_elements[2].offset = record->get_TopOffset();
    m_elements[3].offset = record->get_RightTopOffset();
    m_elements[4].offset = record->get_RightOffset();
    m_elements[5].offset = record->get_RightBottomOffset();
    m_elements[6].offset = record->get_BottomOffset();
    m_elements[7].offset = record->get_LeftBottomOffset();
    m_elements[8].offset = record->get_LeftOffset();
    return true;
}

void ResourceWindow::accept(ResourceVisitor* visitor)
{
    visitor->visit(this);
}

bool ResourceWindow::_compile()
{
    auto* resources = getService<ResourceServiceInterface>(m_serviceProvider);
    for (uint32_t index = 0; index != ElementCount; ++index)
    {
        WindowElement& element = m_elements[index];
        element.resource = nullptr;
        // An empty name excuses the background alone; elements 1 to 8 go to the lookup whatever
        // their name.
        if (index == 0 && element.resourceName.empty())
        {
            continue;
        }
        ResourceReference* resource =
            resources != nullptr ? resources->getResource(element.resourceName) : nullptr;
        auto* image = ResourceImage::cast(resource);
        if (image == nullptr)
        {
            // Every part must be an image; the references taken so far go back, as no release follows
            // a failed compile.
            if (resource != nullptr)
            {
                // This reference is not stored in the element yet, so releaseElements_ below would
                // miss it.
                resource->decrementReference();
            }
            LOGGER_ERROR(m_serviceProvider)
            ("ResourceWindow: '%s' Image resource not found resource '%s'", getName().c_str(),
             element.resourceName.c_str());
            // After a failure at element 3 this returns the images of 0 to 2; element 3 itself was
            // set to null above.
            releaseElements_();
            return false;
        }
        element.resource = image;
    }
    return true;
}

void ResourceWindow::_release()
{
    releaseElements_();
}

void ResourceWindow::releaseElements_()
{
    for (WindowElement& element : m_elements)
    {
        if (element.resource != nullptr)
        {
            ResourceImage* image = element.resource;
            // Cleared before the reference goes back, so a release after a failed compile finds
            // null and returns nothing twice.
            element.resource = nullptr;
            image->decrementReference();
        }
    }
}
} // namespace Ostrel
