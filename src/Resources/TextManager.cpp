#include "Kernel/Log/Logger.h"
#include "Resources/TextServiceInterface.h"

#include <algorithm>
#include <new>

namespace Ostrel
{
namespace
{
using TextPair = std::pair<const_string, TextEntry>;

bool keyLess(const TextPair& a, const TextPair& b)
{
    return a.first < b.first;
}

// The texts by key in one vector sorted under the const_string ordering (hash first, then text).
class TextManager final : public ServiceBase<TextServiceInterface>
{
public:
    void addTextEntry(const const_string& key, const TextEntry& entry) override;
    const TextEntry& getTextEntry(const const_string& key) const override;
    bool existText(const const_string& key, const TextEntry** entry) const override;
    void setDefaultResourceFontName(const const_string& name) override { m_defaultResourceFontName = name; }
    const const_string& getDefaultResourceFontName() const override { return m_defaultResourceFontName; }
    void addTextEntries(TVectorTextEntries& entries) override;

private:
    // The first entry whose key is not less than `key`, among the first `count` entries.
    size_t lowerBound_(const const_string& key, size_t count) const;
    const TextEntry* find_(const const_string& key) const;
    void logDuplicate_(const const_string& key) const;

    std::vector<TextPair> m_texts;
    const_string m_defaultResourceFontName;
    // Answered for every missing key; reset at each miss so that no caller sees another's changes.
    mutable TextEntry m_emptyEntry;
};

size_t TextManager::lowerBound_(const const_string& key, size_t count) const
{
    const auto end = m_texts.begin() + static_cast<std::ptrdiff_t>(count);
    const auto found =
        std::lower_bound(m_texts.begin(), end, key,
                         [](const TextPair& pair, const const_string& k) { return pair.first < k; });
    return static_cast<size_t>(found - m_texts.begin());
}

const TextEntry* TextManager::find_(const const_string& key) const
{
    const size_t index = lowerBound_(key, m_texts.size());
    if (index == m_texts.size() || key < m_texts[index].first)
    {
        return nullptr;
    }
    return &m_texts[index].second;
}

void TextManager::logDuplicate_(const const_string& key) const
{
    LOGGER_INFO(m_serviceProvider)("TextManager::addTextEntry: duplicate key found %s", key.c_str());
}

void TextManager::addTextEntry(const const_string& key, const TextEntry& entry)
{
    const size_t index = lowerBound_(key, m_texts.size());
    if (index != m_texts.size() && !(key < m_texts[index].first))
    {
        logDuplicate_(key);
        m_texts[index].second = entry;
        return;
    }
    m_texts.insert(m_texts.begin() + static_cast<std::ptrdiff_t>(index), TextPair(key, entry));
}

void TextManager::addTextEntries(TVectorTextEntries& entries)
{
    // Sorting keeps entries of one key in file order, so the last of each run is the one that wins.
    std::stable_sort(entries.begin(), entries.end(), keyLess);
    size_t kept = 0;
    for (size_t index = 0; index != entries.size(); ++index)
    {
        if (kept != 0 && entries[kept - 1].first == entries[index].first)
        {
            logDuplicate_(entries[index].first);
            entries[kept - 1].second = std::move(entries[index].second);
            continue;
        }
        if (kept != index)
        {
            entries[kept] = std::move(entries[index]);
        }
        ++kept;
    }
    entries.resize(kept);

    // Keys already present are replaced in place; the new ones, sorted among themselves, are appended and
    // merged with the table in one pass.
    const size_t present = m_texts.size();
    m_texts.reserve(present + kept);
    for (TextPair& pair : entries)
    {
        const size_t index = lowerBound_(pair.first, present);
        if (index != present && !(pair.first < m_texts[index].first))
        {
            logDuplicate_(pair.first);
            m_texts[index].second = std::move(pair.second);
            continue;
        }
        m_texts.push_back(std::move(pair));
    }
    entries.clear();
    std::inplace_merge(m_texts.begin(), m_texts.begin() + static_cast<std::ptrdiff_t>(present), m_texts.end(),
                       keyLess);
}

const TextEntry& TextManager::getTextEntry(const const_string& key) const
{
    const TextEntry* entry = find_(key);
    if (entry != nullptr)
    {
        return *entry;
    }
    LOGGER_ERROR(m_serviceProvider)
    ("TextManager::getTextEntry: TextManager can't find string associated with key - '%s'", key.c_str());
    m_emptyEntry.text.clear();
    m_emptyEntry.font = const_string::none();
    m_emptyEntry.charOffset = 0.f;
    m_emptyEntry.lineOffset = 0.f;
    return m_emptyEntry;
}

bool TextManager::existText(const const_string& key, const TextEntry** entry) const
{
    const TextEntry* found = find_(key);
    if (found == nullptr)
    {
        return false;
    }
    if (entry != nullptr)
    {
        *entry = found;
    }
    return true;
}
} // namespace

bool createTextManager(TextServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new (std::nothrow) TextManager();
    return *out != nullptr;
}

void destroyTextManager(TextServiceInterface* service)
{
    delete static_cast<TextManager*>(service);
}
} // namespace Ostrel
