#pragma once

#include "ScriptAPI/AccountServiceInterface.h"

#include <set>
#include <string>

namespace Ostrel
{
class Account;
class Consts;

// The account service, "AccountService": the accounts by id, the current and the default account and the
// counter of generated ids, kept in the accounts file of the file group "user"; every change of accounts
// goes to one listener.
//
// No player's data is lost to a failure: an account listed in the accounts file whose settings cannot be
// read stays listed (and its folder stays), and an accounts file that exists but cannot be read is moved
// aside before a new one is written.
//
// The listener and the settings' callbacks may call the service back. Every operation looks its accounts
// up again after each call out, so an account deleted from inside a notification is never used again.
// While the current account is being unselected or the selected one's settings are applied, no account
// can be selected or created (the change under way would be lost or announced out of order); deleting
// stays possible, and the account being unselected is not announced again.
class AccountManager final : public AccountServiceInterface
{
public:
    AccountManager() = default;
    ~AccountManager();
    AccountManager(const AccountManager&) = delete;
    AccountManager& operator=(const AccountManager&) = delete;

    void setServiceProvider(ServiceProviderInterface* provider) override { m_serviceProvider = provider; }
    ServiceProviderInterface* getServiceProvider() const override { return m_serviceProvider; }

    // Stores the path and the listener; false without the engine's constant table.
    bool initialize(const const_string& accountsPath, AccountServiceListener* listener) override;
    void finalize() override;

    AccountInterface* createAccount() override;
    void deleteAccount(const std::wstring& accountID) override;
    bool selectAccount(const std::wstring& accountID) override;

    bool loadAccounts() override;
    bool saveAccountsInfo() override;

    void setDefaultAccount(const std::wstring& accountID) override { m_defaultAccountID = accountID; }
    const std::wstring& getDefaultAccountID() const override { return m_defaultAccountID; }
    bool hasDefaultAccountID() const override { return !m_defaultAccountID.empty(); }
    bool selectDefaultAccount() override;

    bool hasCurrentAccount() const override { return m_currentAccount != nullptr; }
    AccountInterface* getCurrentAccount() override;
    AccountInterface* getAccount(const std::wstring& accountID) override;
    const TMapAccounts& getAccounts() const override { return m_accounts; }

    uint32_t getAccountEnumerator() const { return m_enumerator; }
    // Ids listed in the accounts file whose accounts did not load; they stay listed.
    const std::set<std::wstring>& getUnloadedAccounts() const { return m_unloaded; }

private:
    Account* createAccount_(const std::wstring& accountID);
    Account* newAccount_(const std::wstring& accountID);
    Account* loadAccount_(const std::wstring& accountID);
    // Tells the listener that the current account is unselected, then makes none current.
    void unselect_();
    // Tells the listener of the unselection of the account, unless it is being told of it already; no
    // account is selected or created meanwhile.
    void notifyUnselect_(const std::wstring& accountID);
    // The account of the id, or null.
    Account* findAccount_(const std::wstring& accountID) const;
    // The account's folder: the id's UTF-8 form, when it converts and may name a folder.
    bool accountFolder_(const std::wstring& accountID, std::string& folder) const;
    // Moves an accounts file that could not be read out of the way of the new one; false when it stays.
    bool moveUnreadableAccounts_();
    void destroyAccounts_();

    ServiceProviderInterface* m_serviceProvider = nullptr;
    Consts* m_consts = nullptr;
    const_string m_accountsPath;
    AccountServiceListener* m_listener = nullptr;
    TMapAccounts m_accounts;
    std::set<std::wstring> m_unloaded;
    std::wstring m_defaultAccountID;
    Account* m_currentAccount = nullptr;
    // The id of the account whose unselection the listener is being told of; empty when none.
    std::wstring m_unselectingID;
    // Unselections and applies of a selection under way: no account is selected or created meanwhile.
    uint32_t m_changing = 0;
    uint32_t m_enumerator = 0;
    bool m_accountsUnreadable = false;
};

bool createAccountManager(AccountServiceInterface** out);
void destroyAccountManager(AccountServiceInterface* service);
} // namespace Ostrel
