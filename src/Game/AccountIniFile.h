#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/FactoryPool.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Files/StreamInterface.h"

#include <cstdint>
#include <string>

namespace Ostrel
{
using Tolvex::const_string;

// The text of an ini file, kept in memory by the ini writers.
class AccountIniText final : public OutputStreamInterface
{
public:
    bool write(const void* data, size_t size) override;
    bool flush() override { return true; }

    const std::string& getText() const { return m_text; }

private:
    std::string m_text;
};

// An ini file of the accounts (the accounts file, an account's settings), put together in memory with the
// ini writers and written crash-safely once it is complete and the ini reader can read it back: a value
// the writers refuse, a text over the reader's size or more lines than its table holds fail before any
// file is opened.
class AccountIniFile
{
public:
    explicit AccountIniFile(ServiceProviderInterface* provider);
    ~AccountIniFile();
    AccountIniFile(const AccountIniFile&) = delete;
    AccountIniFile& operator=(const AccountIniFile&) = delete;

    bool writeSection(const char* text);
    // False, with the writer's line naming the key, for a value the reader could not read back.
    bool writeSetting(const char* key, const std::wstring& value);

    // Checks the text against the reader's limits (a line naming the file) and writes it in place of the
    // file of the group; the old file stays on any failure.
    bool save(const const_string& group, const const_string& path);

    const std::string& getText() const { return m_text->getText(); }

private:
    ServiceProviderInterface* m_serviceProvider;
    FactoryDefault<AccountIniText> m_factory;
    intrusive_ptr<AccountIniText> m_text;
    uint32_t m_entries = 0;
};
} // namespace Ostrel
