// Localised texts and text conversions, the application's switches and the cursor, and the diagnostics
// of the binding layer.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptAPI/HelperScriptMethod.h"

#include "Kernel/Platform/ApplicationInterface.h"
#include "Kernel/Platform/PlatformInterface.h"
#include "Kernel/Text/UnicodeService.h"
#include "Resources/TextServiceInterface.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptServiceInterface.h"
#include "ScriptAPI/GameServiceInterface.h"
#include "Services/RenderTextureInterface.h"
#include "Services/RenderTextureServiceInterface.h"

#include <cmath>

namespace Ostrel
{
namespace
{
// Appends the file name of every texture it is shown to a script list, as a "ConstString"; stops adding
// at the first that fails, leaving the error printed.
class MyVisitorRenderTexture final : public VisitorRenderTextureInterface
{
public:
    // The list is borrowed: no reference is taken, so the caller has to keep it alive for as long
    // as the visitor is in use.
    explicit MyVisitorRenderTexture(PyObject* list) : m_list(list) {}

    // A visit has no way to stop the walk. After a failure the flag makes the remaining visits
    // return at once, while a null texture is merely skipped and later ones are still added.
    void visit(const RenderTexturePtr& texture) override
    {
        if (m_failed || texture == nullptr)
        {
            return;
        }
        PyObject* name = Sapline::ptr_nothrow(texture->getFileName());
        // The order of the tests matters: the append is not tried when the name could not be made.
        if (name == nullptr || !Sapline::list_appenditem(m_list, name))
        {
            // The error is handled on the spot because visit returns nothing; left pending, it
            // would surface in some later, unrelated Python call.
            Sapline::check_error();
            m_failed = true;
        }
        // Our own reference is given back whether or not the append worked. The X form is needed
        // because the name may be null here.
        Py_XDECREF(name);
    }

private:
    PyObject* m_list;
    bool m_failed = false;
};
} // namespace

// Entries hold UTF-8 and scripts want wide text, so each call converts again and returns its own
// copy. Empty text also stands for a missing service.
std::wstring HelperScriptMethod::s_getTextByKey(const const_string& key)
{
    TextServiceInterface* texts = need<TextServiceInterface>("getTextByKey");
    if (texts == nullptr)
    {
        return std::wstring();
    }
    // A missing key gives the service's empty entry after its own line.
    const TextEntry& entry = texts->getTextEntry(key);
    std::wstring text;
    if (!Helper::utf8ToUnicode(m_serviceProvider, entry.text.c_str(), entry.text.size(), text))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Ostrel.getTextByKey invalid text key %s convert %s to unicode", key.c_str(), entry.text.c_str());
        // The binding layer's error path: the call raises in the script and answers nothing.
        Sapline::throw_exception();
    }
    return text;
}

uint32_t HelperScriptMethod::s_getTextCharCountByKey(const const_string& key)
{
    TextServiceInterface* texts = need<TextServiceInterface>("getTextCharCountByKey");
    if (texts == nullptr)
    {
        return 0;
    }
    return static_cast<uint32_t>(texts->getTextEntry(key).text.size());
}

// The entry is filled completely before the service sees it, so a text that can't be converted
// leaves the service unchanged and gives false.
bool HelperScriptMethod::s_addText(const const_string& key, const std::wstring& text,
                                   const const_string& font, float charOffset, float lineOffset)
{
    TextServiceInterface* texts = need<TextServiceInterface>("addText");
    if (texts == nullptr)
    {
        return false;
    }
    TextEntry entry;
    if (!Helper::unicodeToUtf8(m_serviceProvider, text.c_str(), text.size(), entry.text))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Ostrel.addText %s text %ls not convert to utf8", key.c_str(), text.c_str());
        return false;
    }
    entry.font = font;
    entry.charOffset = charOffset;
    entry.lineOffset = lineOffset;
    texts->addTextEntry(key, entry);
    return true;
}

// The result is a reference, so the fallback is the shared none string and not a local one.
const const_string& HelperScriptMethod::s_getLanguagePack()
{
    GameServiceInterface* game = need<GameServiceInterface>("getLanguagePack");
    return game != nullptr ? game->getLanguagePack() : const_string::none();
}

// A failed conversion gives an empty string, the same as empty input. Unlike s_getTextByKey, it
// neither logs here nor raises in the script.
std::wstring HelperScriptMethod::s_utf8ToUnicode(const std::string& text)
{
    std::wstring out;
    if (!Helper::utf8ToUnicode(m_serviceProvider, text.c_str(), text.size(), out))
    {
        // A fresh string is returned so that whatever the failed conversion left in out is
        // dropped.
        return std::wstring();
    }
    return out;
}

// This is the reverse of s_utf8ToUnicode and treats failure the same way, with an empty string.
std::string HelperScriptMethod::s_unicodeToUtf8(const std::wstring& text)
{
    std::string out;
    if (!Helper::unicodeToUtf8(m_serviceProvider, text.c_str(), text.size(), out))
    {
        return std::string();
    }
    return out;
}

void HelperScriptMethod::s_setParticlesEnabled(bool enabled)
{
    if (ApplicationInterface* application = need<ApplicationInterface>("setParticlesEnabled"))
    {
        application->setParticlesEnabled(enabled);
    }
}

void HelperScriptMethod::s_setVSync(bool vsync)
{
    if (ApplicationInterface* application = need<ApplicationInterface>("setVSync"))
    {
        application->setVSync(vsync);
    }
}

// False may also mean that there is no application to ask.
bool HelperScriptMethod::s_getVSync()
{
    ApplicationInterface* application = need<ApplicationInterface>("getVSync");
    return application != nullptr && application->getVSync();
}

void HelperScriptMethod::s_setCursorMode(bool mode)
{
    if (ApplicationInterface* application = need<ApplicationInterface>("setCursorMode"))
    {
        application->setCursorMode(mode);
    }
}

bool HelperScriptMethod::s_getCursorMode()
{
    ApplicationInterface* application = need<ApplicationInterface>("getCursorMode");
    return application != nullptr && application->getCursorMode();
}

bool HelperScriptMethod::s_setCursorIcon(const const_string& name)
{
    if (ApplicationInterface* application = need<ApplicationInterface>("setCursorIcon"))
    {
        application->setCursorIcon(name);
    }
    return true;
}

// The point is scaled on each axis by the ratio of window to content. With content of 1000 by 500
// and a window of 2000 by 1000, the point (250, 100) becomes (500, 200).
void HelperScriptMethod::s_setCursorPosition(const gx::vec2f& point)
{
    ApplicationInterface* application = need<ApplicationInterface>("setCursorPosition");
    PlatformInterface* platform = need<PlatformInterface>("setCursorPosition");
    if (application == nullptr || platform == nullptr)
    {
        return;
    }
    // Content coordinates to window pixels.
    const Resolution content = application->getContentResolution();
    const Resolution window = application->getCurrentResolution();
    // Only the content size is a divisor and needs this test. A window size of zero is just a
    // factor and gives 0.
    if (content.getWidth() == 0 || content.getHeight() == 0)
    {
        LOGGER_ERROR(m_serviceProvider)("setCursorPosition: the content resolution is empty");
        return;
    }
    const float x = point.x / static_cast<float>(content.getWidth()) * static_cast<float>(window.getWidth());
    const float y =
        point.y / static_cast<float>(content.getHeight()) * static_cast<float>(window.getHeight());
    // The platform turns the point into whole pixels: a point that is not finite or lies beyond the
    // pixels' range has none.
    if (!(std::fabs(x) < 2147483520.f) || !(std::fabs(y) < 2147483520.f))
    {
        // NaN fails every comparison, so the negated tests bring it here as well. The line shows
        // the script's own point and not the scaled one, which is easier to find in the script.
        LOGGER_ERROR(m_serviceProvider)
        ("setCursorPosition: invalid point (%f, %f)", static_cast<double>(point.x), static_cast<double>(point.y));
        return;
    }
    platform->setCursorPosition(gx::vec2f(x, y));
}

PyObject* HelperScriptMethod::s_objects()
{
    return Sapline::list_new(0);
}

// A null result means that the list could not be made. A missing service gives an empty list, and
// a failure during the walk gives the names gathered up to then.
PyObject* HelperScriptMethod::s_textures()
{
    PyObject* list = Sapline::list_new(0);
    if (list == nullptr)
    {
        return nullptr;
    }
    RenderTextureServiceInterface* textures = need<RenderTextureServiceInterface>("textures");
    if (textures != nullptr)
    {
        // The visitor lives on the stack for this one walk, and the list outlives it, as its
        // borrowed pointer requires.
        MyVisitorRenderTexture visitor(list);
        textures->visitTexture(&visitor);
    }
    return list;
}

bool HelperScriptMethod::s_is_class(PyObject* object)
{
    return Sapline::is_class(object);
}

// The name is passed as a C string, so it ends at the first zero character. No reference to the
// object is taken here.
void HelperScriptMethod::s_addGlobalModule(const std::string& name, PyObject* object)
{
    if (ScriptServiceInterface* script = need<ScriptServiceInterface>("addGlobalModule"))
    {
        script->addGlobalModule(name.c_str(), object);
    }
}
} // namespace Ostrel
