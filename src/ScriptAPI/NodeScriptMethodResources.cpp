// The resource accessors of sprites, animations, text fields, hot spots and windows, the image sizes of
// sprites and the text of text fields as unicode.

#include "ScriptAPI/NodeScriptMethod.h"

#include "Kernel/Text/UnicodeServiceInterface.h"
#include "Nodes/Animation.h"
#include "Nodes/HotSpotImage.h"
#include "Nodes/HotSpotShape.h"
#include "Nodes/Sprite.h"
#include "Nodes/TextField.h"
#include "Nodes/Window.h"
#include "Resources/ResourceAnimation.h"
#include "Resources/ResourceFont.h"
#include "Resources/ResourceHIT.h"
#include "Resources/ResourceImage.h"
#include "Resources/ResourceShape.h"
#include "Resources/ResourceWindow.h"
#include "ScriptAPI/NodeScriptResourceAccessor.h"

namespace Ostrel
{
namespace
{
// The image's size read while one reference is held; false when the sprite has no image or the image
// cannot be compiled (no reference was taken then, so none is given back).
bool imageSize_(ServiceProviderInterface* provider, Sprite* sprite, gx::vec2f& size)
{
    // The image stays owned by the sprite; the pointer is null for a sprite that was never given
    // an image, which is logged with the sprite's name so the script's writer can find it.
    ResourceImage* image = sprite->getImageResource();
    if (image == nullptr)
    {
        LOGGER_ERROR(provider)("s_getImageSize sprite %s not setup resource", sprite->getName().c_str());
        return false;
    }
    // The count after the increment is the test: zero means the image could not be brought into
    // use. Its size may be read only past this point, and each success here must be matched by
    // exactly one decrement.
    if (image->incrementReference() == 0)
    {
        // The image's own compile said why.
        return false;
    }
    // The size is copied out before the reference goes back. On both failing paths the caller's
    // value is left as it was.
    size = image->getSize();
    image->decrementReference();
    return true;
}
} // namespace

const const_string& NodeScriptMethod::s_getImageResource(Sprite* sprite)
{
    return getResourceName(*this, sprite, sprite->getImageResource());
}

void NodeScriptMethod::s_setImageResource(Sprite* sprite, const const_string& name)
{
    // The text names the script call for the helper's messages, and the member pointer tells it
    // which setter to use, so one helper serves all the node types here.
    setResourceByName(*this, "Sprite.setImageResource", sprite, name, &Sprite::setImageResource);
}

gx::vec2f NodeScriptMethod::s_getImageSize(Sprite* sprite)
{
    gx::vec2f size(0.f, 0.f);
    // A sprite without a usable image answers (0, 0), so a script cannot tell that case from an
    // image of no size by the result alone.
    if (!imageSize_(m_serviceProvider, sprite, size))
    {
        return gx::vec2f(0.f, 0.f);
    }
    return size;
}

gx::vec2f NodeScriptMethod::s_getLocalImageCenter(Sprite* sprite)
{
    gx::vec2f size(0.f, 0.f);
    if (!imageSize_(m_serviceProvider, sprite, size))
    {
        return gx::vec2f(0.f, 0.f);
    }
    // Half the width and half the height, counted from the image's own corner: an image of 128 by
    // 64 gives (64, 32).
    return gx::vec2f(size.x * 0.5f, size.y * 0.5f);
}

// Goes through the local centre, then moves that point by the sprite's world matrix. When the
// image is missing the local centre is (0, 0), so the answer is the sprite's local origin in the
// world, not zero.
gx::vec2f NodeScriptMethod::s_getWorldImageCenter(Sprite* sprite)
{
    const gx::vec2f local = s_getLocalImageCenter(sprite);
    // The world matrix is brought up to date first when it is stale.
    return gx::transformPoint(local, sprite->getWorldMatrix());
}

const const_string& NodeScriptMethod::s_getAnimationResource(Animation* animation)
{
    return getResourceName(*this, animation, animation->getAnimationResource());
}

void NodeScriptMethod::s_setAnimationResource(Animation* animation, const const_string& name)
{
    setResourceByName(*this, "Animation.setAnimationResource", animation, name,
                      &Animation::setAnimationResource);
}

const const_string& NodeScriptMethod::s_getResourceFont(TextField* field)
{
    return getResourceName(*this, field, field->getResourceFont());
}

void NodeScriptMethod::s_setResourceFont(TextField* field, const const_string& name)
{
    setResourceByName(*this, "TextField.setResourceFont", field, name, &TextField::setResourceFont);
}

// The field keeps its text as UTF-8, so reading it takes two conversions: one to measure, one to
// fill. Any failure gives an empty string.
std::wstring NodeScriptMethod::s_getText(TextField* field)
{
    auto* unicode = need<UnicodeServiceInterface>("TextField.getText");
    if (unicode == nullptr)
    {
        return std::wstring();
    }
    const std::string& text = field->getText();
    // The length first; an empty text needs no second step.
    size_t size = 0;
    // A null buffer with no capacity only asks for the length. The byte count would not do: "é" is
    // two bytes in UTF-8 but one wide character.
    if (!unicode->utf8ToUnicode(text.data(), text.size(), nullptr, 0, &size) || size == 0)
    {
        return std::wstring();
    }
    // The string's own terminator is the buffer's element for the zero.
    std::wstring converted(size, L'\0');
    size_t written = 0;
    // The service is told the same size it asked for. A larger count is rejected before the
    // resize, which would otherwise pad the text with zeros.
    if (!unicode->utf8ToUnicode(text.data(), text.size(), converted.data(), size, &written) || written > size)
    {
        return std::wstring();
    }
    converted.resize(written);
    return converted;
}

void NodeScriptMethod::s_setText(TextField* field, const std::wstring& text)
{
    auto* unicode = need<UnicodeServiceInterface>("TextField.setText");
    // Without the service the field keeps its old text, unlike a failed conversion further down,
    // which empties it.
    if (unicode == nullptr)
    {
        return;
    }
    std::string converted;
    size_t size = 0;
    // An empty text never reaches the converter: the test stops at its first part and the empty
    // result goes straight to the field. That is how a script clears a text.
    if (!text.empty() && unicode->unicodeToUtf8(text.data(), text.size(), nullptr, 0, &size) && size != 0)
    {
        converted.assign(size, '\0');
        size_t written = 0;
        if (unicode->unicodeToUtf8(text.data(), text.size(), converted.data(), size, &written) &&
            written <= size)
        {
            // Cuts off what the second pass did not fill, so no trailing zeros end up in the
            // field's text.
            converted.resize(written);
        }
        else
        {
            // The buffer is already filled with zeros and perhaps part of the text, so it is
            // emptied rather than shown.
            converted.clear();
        }
    }
    field->setText(converted);
}

const const_string& NodeScriptMethod::s_getResourceHIT(HotSpotImage* hotspot)
{
    return getResourceName(*this, hotspot, hotspot->getResourceHIT());
}

void NodeScriptMethod::s_setResourceHIT(HotSpotImage* hotspot, const const_string& name)
{
    setResourceByName(*this, "HotSpotImage.setResourceHIT", hotspot, name, &HotSpotImage::setResourceHIT);
}

const const_string& NodeScriptMethod::s_getResourceShape(HotSpotShape* hotspot)
{
    return getResourceName(*this, hotspot, hotspot->getResourceShape());
}

void NodeScriptMethod::s_setResourceShape(HotSpotShape* hotspot, const const_string& name)
{
    setResourceByName(*this, "HotSpotShape.setResourceShape", hotspot, name, &HotSpotShape::setResourceShape);
}

const const_string& NodeScriptMethod::s_getResourceWindow(Window* window)
{
    return getResourceName(*this, window, window->getResourceWindow());
}

void NodeScriptMethod::s_setResourceWindow(Window* window, const const_string& name)
{
    setResourceByName(*this, "Window.setResourceWindow", window, name, &Window::setResourceWindow);
}
} // namespace Ostrel
