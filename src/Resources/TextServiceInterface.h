#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"

#include <string>
#include <utility>
#include <vector>

namespace Ostrel
{
using Tolvex::const_string;

// One localised display text: the text as UTF-8, the font resource to draw it with (empty: none given)
// and the extra spacing between characters and between lines.
struct TextEntry
{
    std::string text;
    const_string font;
    float charOffset = 0.f;
    float lineOffset = 0.f;
};

// Entries in the order they were read, for addTextEntries.
using TVectorTextEntries = std::vector<std::pair<const_string, TextEntry>>;

// The localised texts by key, registered as "TextService". Packs add the entries of their text files when
// they are applied; a key given again replaces the entry it had.
class TextServiceInterface : public ServiceInterface
{
public:
    // Adds the entry, or replaces the one of the same key (logged at level 3).
    virtual void addTextEntry(const const_string& key, const TextEntry& entry) = 0;
    // The entry of the key; for a missing key an error line and a shared empty entry, valid until the
    // next call.
    virtual const TextEntry& getTextEntry(const const_string& key) const = 0;
    // Whether the key has an entry; when `entry` is not null the entry is stored through it.
    virtual bool existText(const const_string& key, const TextEntry** entry) const = 0;
    virtual void setDefaultResourceFontName(const const_string& name) = 0;
    virtual const const_string& getDefaultResourceFontName() const = 0;

    // The entries of one file at once: the same result and the same lines as addTextEntry called for each
    // entry in order, merged into the table in one pass. The vector is consumed.
    virtual void addTextEntries(TVectorTextEntries& entries) = 0;

protected:
    ~TextServiceInterface() = default;
};

OSTREL_SERVICE_KEY(TextServiceInterface, "TextService");

// An empty text service; false for a null out-pointer.
bool createTextManager(TextServiceInterface** out);
// Ignores null.
void destroyTextManager(TextServiceInterface* service);
} // namespace Ostrel
