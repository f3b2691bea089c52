#include "Game/AccountManager.h"

#include "Game/Account.h"
#include "Game/AccountIniFile.h"
#include "Kernel/Config/Ini.h"
#include "Kernel/Config/IniUtil.h"
#include "Kernel/Core/Utils.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Text/UnicodeService.h"
#include "Services/Consts.h"

#include <memory>
#include <utility>

namespace Ostrel
{
namespace
{
constexpr const char* SettingsSection = "SETTINGS";
constexpr const char* AccountsSection = "ACCOUNTS";
// Names an unreadable accounts file is moved to: the path and ".unreadable", then a number.
constexpr int MaxUnreadableCopies = 100;
// How many numbers createAccount passes over whose ids are listed or whose folders exist.
constexpr uint32_t MaxFolderSkips = 1000;

FileServiceInterface* fileService(ServiceProviderInterface* provider)
{
    return getService<FileServiceInterface>(provider);
}
} // namespace

AccountManager::~AccountManager()
{
    // Accounts not finalized are dropped unsaved rather than leaked.
    destroyAccounts_();
}

bool AccountManager::initialize(const const_string& accountsPath, AccountServiceListener* listener)
{
    m_accountsPath = accountsPath;
    m_listener = listener;
    m_consts = getService<Consts>(m_serviceProvider);
    if (m_consts == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("AccountManager::initialize no Consts for '%s'", accountsPath.c_str());
        return false;
    }
    return true;
}

void AccountManager::destroyAccounts_()
{
    // A callback released with its account may run script code that calls the service: it finds none of
    // the accounts being destroyed.
    TMapAccounts accounts;
    accounts.swap(m_accounts);
    m_currentAccount = nullptr;
    for (auto& entry : accounts)
    {
        delete static_cast<Account*>(entry.second);
    }
}

AccountInterface* AccountManager::createAccount()
{
    if (m_changing != 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::createAccount can't create an account while the current account changes");
        return nullptr;
    }
    // A number whose id is listed, or whose folder another account left (an accounts file lost, unreadable
    // or behind), belongs to that player's settings and saves: the new account takes the next number.
    FileServiceInterface* files = fileService(m_serviceProvider);
    for (uint32_t attempt = 0; attempt != MaxFolderSkips; ++attempt)
    {
        ++m_enumerator;
        const std::wstring id = L"Player_" + std::to_wstring(m_enumerator);
        std::string folder;
        if (!accountFolder_(id, folder))
        {
            return nullptr;
        }
        if (m_accounts.count(id) == 0 && m_unloaded.count(id) == 0 &&
            !files->existDirectory(m_consts->c_user, Helper::stringizeString(m_serviceProvider, folder)))
        {
            return createAccount_(id);
        }
        LOGGER_WARNING(m_serviceProvider)
        ("AccountManager::createAccount account folder '%s' is taken; the next number is tried",
         folder.c_str());
    }
    LOGGER_ERROR(m_serviceProvider)
    ("AccountManager::createAccount no free account folder after %u numbers", MaxFolderSkips);
    return nullptr;
}

bool AccountManager::accountFolder_(const std::wstring& accountID, std::string& folder) const
{
    if (!Helper::unicodeToUtf8(m_serviceProvider, accountID.data(), accountID.size(), folder))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::newAccount_ can't convert accountID '%ls' to utf8", accountID.c_str());
        return false;
    }
    // The folder lies directly in the group: a name that leaves it or reaches into another is refused.
    if (!isValidAccountFileName(folder.data(), folder.size()))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::newAccount_ invalid accountID '%ls' for a folder", accountID.c_str());
        return false;
    }
    return true;
}

Account* AccountManager::newAccount_(const std::wstring& accountID)
{
    std::string utf8;
    if (!accountFolder_(accountID, utf8))
    {
        return nullptr;
    }
    const const_string folder = Helper::stringizeString(m_serviceProvider, utf8);
    FileServiceInterface* files = fileService(m_serviceProvider);
    if (!files->existDirectory(m_consts->c_user, folder) && !files->createDirectory(m_consts->c_user, folder))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::createAccount_: Account '%ls' failed create directory '%s'", accountID.c_str(),
         folder.c_str());
        return nullptr;
    }
    Account* account = new Account(m_serviceProvider, accountID);
    if (!account->initialize(folder))
    {
        delete account;
        return nullptr;
    }
    return account;
}

Account* AccountManager::createAccount_(const std::wstring& accountID)
{
    // An id listed but not loaded still owns its folder.
    if (m_accounts.count(accountID) != 0 || m_unloaded.count(accountID) != 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::createAccount_: Account with ID '%ls' already exist. Account not created",
         accountID.c_str());
        return nullptr;
    }
    if (m_currentAccount != nullptr)
    {
        unselect_();
    }
    Account* account = newAccount_(accountID);
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::createAccount_: Account with ID '%ls' invalid create. Account not created",
         accountID.c_str());
        return nullptr;
    }
    m_currentAccount = account;
    if (m_listener != nullptr)
    {
        m_listener->onCreateAccount(accountID);
    }
    if (!m_accounts.emplace(accountID, account).second)
    {
        // The handlers loaded an account of this id meanwhile; that one stays.
        if (m_currentAccount == account)
        {
            m_currentAccount = nullptr;
        }
        delete account;
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::createAccount_: Account with ID '%ls' already exist. Account not created",
         accountID.c_str());
        return nullptr;
    }
    return account;
}

Account* AccountManager::loadAccount_(const std::wstring& accountID)
{
    Account* account = newAccount_(accountID);
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("AccountManager::loadAccount_ invalid create account %ls", accountID.c_str());
        return nullptr;
    }
    // The handlers of the creation add their settings to this account before its file is read.
    if (m_listener != nullptr)
    {
        // The account current before comes back unless the handlers changed the current account; it is
        // found by its id, since they may have deleted it.
        const std::wstring previous =
            m_currentAccount != nullptr ? m_currentAccount->getName() : std::wstring();
        m_currentAccount = account;
        m_listener->onCreateAccount(accountID);
        if (m_currentAccount == account)
        {
            m_currentAccount = findAccount_(previous);
        }
    }
    if (!account->load())
    {
        delete account;
        LOGGER_ERROR(m_serviceProvider)("AccountManager::loadAccount_ invalid load account %ls", accountID.c_str());
        return nullptr;
    }
    return account;
}

bool AccountManager::loadAccounts()
{
    FileServiceInterface* files = fileService(m_serviceProvider);
    const const_string& group = m_consts->c_user;
    const char* path = m_accountsPath.c_str();
    if (!files->existFile(group, m_accountsPath, nullptr))
    {
        LOGGER_WARNING(m_serviceProvider)("AccountManager::loadAccounts not exist accounts '%s'", path);
        return true;
    }
    InputStreamInterfacePtr stream = files->openInputFile(group, m_accountsPath);
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("AccountManager::loadAccounts open accounts failed '%s'", path);
        m_accountsUnreadable = true;
        return false;
    }
    std::unique_ptr<Ini> ini = std::make_unique<Ini>(m_serviceProvider);
    const bool parsed = ini->load(stream);
    stream = nullptr;
    if (!parsed)
    {
        LOGGER_ERROR(m_serviceProvider)("AccountManager::loadAccounts parsing accounts failed '%s'", path);
        m_accountsUnreadable = true;
        return false;
    }
    if (!getIniValue(*ini, SettingsSection, m_consts->c_AccountEnumerator.c_str(), m_enumerator))
    {
        LOGGER_ERROR(m_serviceProvider)("AccountManager::loadAccounts get AccountEnumerator failed '%s'", path);
        // The list of accounts was not read: the file is kept for it.
        m_accountsUnreadable = true;
        return false;
    }
    m_accountsUnreadable = false;

    std::wstring selectID;
    if (!getIniValue(*ini, SettingsSection, m_consts->c_DefaultAccountID.c_str(), m_defaultAccountID,
                     m_serviceProvider))
    {
        m_defaultAccountID.clear();
        LOGGER_INFO(m_serviceProvider)("AccountManager::loadAccounts get DefaultAccountID failed '%s'", path);
    }
    if (!getIniValue(*ini, SettingsSection, m_consts->c_SelectAccountID.c_str(), selectID, m_serviceProvider))
    {
        selectID.clear();
        LOGGER_INFO(m_serviceProvider)("AccountManager::loadAccounts get SelectAccountID failed '%s'", path);
    }
    TVectorWString ids;
    if (!getIniValue(*ini, AccountsSection, m_consts->c_Account.c_str(), ids, m_serviceProvider))
    {
        LOGGER_INFO(m_serviceProvider)("AccountManager::loadAccounts get ACCOUNTS failed '%s'", path);
    }
    ini = nullptr;

    // By id: the listener's handlers of a later account may delete it.
    std::wstring lastLoaded;
    for (const std::wstring& id : ids)
    {
        std::string folder;
        if (!accountFolder_(id, folder))
        {
            // Nothing is made, read or removed for an id that names no folder of its own.
            LOGGER_ERROR(m_serviceProvider)("AccountManager::loadAccountsInfo invalid load account '%ls'", id.c_str());
            continue;
        }
        Account* account = loadAccount_(id);
        if (account == nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)("AccountManager::loadAccountsInfo invalid load account '%ls'", id.c_str());
            // Its folder and saves stay, and so does its line in the accounts file.
            if (m_accounts.count(id) == 0)
            {
                m_unloaded.insert(id);
            }
            continue;
        }
        if (!m_accounts.emplace(id, account).second)
        {
            delete account;
            continue;
        }
        m_unloaded.erase(id);
        lastLoaded = id;
    }

    if (!selectID.empty())
    {
        LOGGER_INFO(m_serviceProvider)("AccountManager::loadAccounts select account '%ls'", selectID.c_str());
        if (!selectAccount(selectID))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("AccountManager::loadAccounts invalid set select account '%ls'", selectID.c_str());
            return false;
        }
    }
    else if (!m_defaultAccountID.empty())
    {
        LOGGER_INFO(m_serviceProvider)
        ("AccountManager::loadAccounts set default account '%ls'", m_defaultAccountID.c_str());
        if (!selectAccount(m_defaultAccountID))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("AccountManager::loadAccounts invalid set default account '%ls'", m_defaultAccountID.c_str());
            return false;
        }
    }
    else if (!lastLoaded.empty())
    {
        const std::wstring& id = lastLoaded;
        LOGGER_WARNING(m_serviceProvider)("AccountManager::loadAccounts set valid account '%ls'", id.c_str());
        if (!selectAccount(id))
        {
            LOGGER_ERROR(m_serviceProvider)("AccountManager::loadAccounts invalid set valid account '%ls'", id.c_str());
            return false;
        }
    }
    else
    {
        LOGGER_ERROR(m_serviceProvider)("AccountManager::loadAccounts invalid set any accounts");
        return false;
    }
    return true;
}

bool AccountManager::selectAccount(const std::wstring& accountID)
{
    // The caller's text may belong to what the handlers change (the default id, an account's name).
    const std::wstring id = accountID;
    if (m_changing != 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::selectAccount can't select account '%ls' while the current account changes",
         id.c_str());
        return false;
    }
    Account* account = findAccount_(id);
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::selectAccount Can't select account '%ls'. There is no account with such ID",
         id.c_str());
        return false;
    }
    if (m_currentAccount != nullptr && m_currentAccount != account)
    {
        unselect_();
        // The handlers of the unselection may have deleted it.
        if (findAccount_(id) != account)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("AccountManager::selectAccount account '%ls' was deleted while the current account was "
             "unselected",
             id.c_str());
            return false;
        }
    }
    m_currentAccount = account;
    ++m_changing;
    account->apply();
    --m_changing;
    // A callback may have deleted the account (it is then no longer current either).
    if (m_currentAccount != account || findAccount_(id) != account)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::selectAccount account '%ls' was deleted or unselected while its settings were "
         "applied",
         id.c_str());
        return false;
    }
    if (m_listener != nullptr)
    {
        m_listener->onSelectAccount(id);
    }
    return true;
}

bool AccountManager::selectDefaultAccount()
{
    if (m_defaultAccountID.empty())
    {
        return false;
    }
    if (!selectAccount(m_defaultAccountID))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::selectDefaultAccount invalid select account %ls", m_defaultAccountID.c_str());
        return false;
    }
    return true;
}

void AccountManager::deleteAccount(const std::wstring& accountID)
{
    // The id is copied: the caller's text may be the account's own name or the map's key.
    const std::wstring id = accountID;
    Account* account = findAccount_(id);
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::deleteAccount Can't delete account '%ls'. There is no account with such ID",
         id.c_str());
        return;
    }
    if (m_currentAccount == account)
    {
        unselect_();
        // The handlers of the unselection may have deleted it already, and told of it.
        if (findAccount_(id) != account)
        {
            return;
        }
    }
    FileServiceInterface* files = fileService(m_serviceProvider);
    if (files->existDirectory(m_consts->c_user, account->getFolder()))
    {
        files->removeDirectory(m_consts->c_user, account->getFolder());
    }
    m_accounts.erase(id);
    delete account;
    if (m_listener != nullptr)
    {
        m_listener->onDeleteAccount(id);
    }
}

void AccountManager::unselect_()
{
    Account* account = m_currentAccount;
    // The handler still finds the account current; a copy of the id outlives what the handler does.
    const std::wstring id = account->getName();
    notifyUnselect_(id);
    if (m_currentAccount == account)
    {
        m_currentAccount = nullptr;
    }
}

void AccountManager::notifyUnselect_(const std::wstring& accountID)
{
    // The account whose unselection is being announced (a handler deletes it) is not announced again.
    if (m_listener == nullptr || accountID == m_unselectingID)
    {
        return;
    }
    const std::wstring outer = std::exchange(m_unselectingID, accountID);
    ++m_changing;
    m_listener->onUnselectAccount(accountID);
    --m_changing;
    m_unselectingID = outer;
}

Account* AccountManager::findAccount_(const std::wstring& accountID) const
{
    auto found = m_accounts.find(accountID);
    return found != m_accounts.end() ? static_cast<Account*>(found->second) : nullptr;
}

AccountInterface* AccountManager::getCurrentAccount()
{
    return m_currentAccount;
}

AccountInterface* AccountManager::getAccount(const std::wstring& accountID)
{
    auto found = m_accounts.find(accountID);
    if (found == m_accounts.end())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::getAccount account with ID '%ls' not found", accountID.c_str());
        return nullptr;
    }
    return found->second;
}

bool AccountManager::moveUnreadableAccounts_()
{
    FileServiceInterface* files = fileService(m_serviceProvider);
    const const_string& group = m_consts->c_user;
    if (!files->existFile(group, m_accountsPath, nullptr))
    {
        m_accountsUnreadable = false;
        return true;
    }
    // A name no earlier copy holds, so that no unreadable file is ever written over.
    const std::string base = std::string(m_accountsPath.c_str(), m_accountsPath.size()) + ".unreadable";
    for (int copy = 1; copy <= MaxUnreadableCopies; ++copy)
    {
        const std::string name = copy == 1 ? base : base + "." + std::to_string(copy);
        const const_string aside = Helper::stringizeString(m_serviceProvider, name);
        if (files->existFile(group, aside, nullptr))
        {
            continue;
        }
        if (!files->moveFile(group, m_accountsPath, aside))
        {
            break;
        }
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::saveAccountsInfo accounts '%s' could not be read and is kept as '%s'",
         m_accountsPath.c_str(), aside.c_str());
        m_accountsUnreadable = false;
        return true;
    }
    LOGGER_ERROR(m_serviceProvider)
    ("AccountManager::saveAccountsInfo can't move aside unreadable accounts '%s'. Accounts not saved",
     m_accountsPath.c_str());
    return false;
}

bool AccountManager::saveAccountsInfo()
{
    const char* path = m_accountsPath.c_str();
    AccountIniFile file(m_serviceProvider);
    file.writeSection("[SETTINGS]");
    bool written = true;
    if (!m_defaultAccountID.empty())
    {
        written = file.writeSetting(m_consts->c_DefaultAccountID.c_str(), m_defaultAccountID);
    }
    if (written && m_currentAccount != nullptr)
    {
        written = file.writeSetting(m_consts->c_SelectAccountID.c_str(), m_currentAccount->getName());
    }
    std::wstring enumerator;
    Utils::unsignedToWString(m_enumerator, enumerator);
    written = written && file.writeSetting(m_consts->c_AccountEnumerator.c_str(), enumerator);
    written = written && file.writeSection("[ACCOUNTS]");
    // Loaded and unloaded ids together, in the map's order.
    auto loaded = m_accounts.begin();
    auto unloaded = m_unloaded.begin();
    while (written && (loaded != m_accounts.end() || unloaded != m_unloaded.end()))
    {
        const bool takeLoaded =
            unloaded == m_unloaded.end() || (loaded != m_accounts.end() && loaded->first < *unloaded);
        const std::wstring& id = takeLoaded ? (loaded++)->first : *unloaded++;
        written = file.writeSetting(m_consts->c_Account.c_str(), id);
    }
    bool saved = written;
    if (!written)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::saveAccountsInfo invalid write setting. Accounts '%s' settings not saved", path);
    }
    else if (m_accountsUnreadable && !moveUnreadableAccounts_())
    {
        saved = false;
    }
    else if (!file.save(m_consts->c_user, m_accountsPath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("AccountManager::saveAccountsInfo can't open file for writing. Accounts '%s' settings not saved",
         path);
        saved = false;
    }
    // Every account keeps its own settings file: one that cannot be written (or an accounts file that
    // cannot) does not keep the others' settings from being saved.
    for (auto& entry : m_accounts)
    {
        Account* account = static_cast<Account*>(entry.second);
        if (!account->save())
        {
            LOGGER_ERROR(m_serviceProvider)
            ("AccountManager::finalize invalid save account %ls:%s", entry.first.c_str(),
             account->getFolder().c_str());
            saved = false;
        }
    }
    return saved;
}

void AccountManager::finalize()
{
    LOGGER_WARNING(m_serviceProvider)("AccountManager::finalize save accounts");
    if (m_currentAccount != nullptr)
    {
        // The account stays current (unless the handler deletes it).
        const std::wstring id = m_currentAccount->getName();
        notifyUnselect_(id);
    }
    // The current account stays current for the save, so that it is selected again at the next start.
    saveAccountsInfo();
    destroyAccounts_();
    m_unloaded.clear();
}

bool createAccountManager(AccountServiceInterface** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = new AccountManager();
    return true;
}

void destroyAccountManager(AccountServiceInterface* service)
{
    delete static_cast<AccountManager*>(service);
}
} // namespace Ostrel
