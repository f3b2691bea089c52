#pragma once

#include "Kernel/Core/ConstString.h"
#include "Kernel/Core/ServiceInterface.h"
#include "Kernel/Values/Params.h"

#include <map>
#include <string>

struct _object;
using PyObject = _object;

namespace Ostrel
{
using Tolvex::const_string;

// One player account: an id, a folder in the user folder, named settings that scripts declare with a
// default value and an optional callback, and binary save files in the same folder.
class AccountInterface
{
public:
    virtual const std::wstring& getName() const = 0;
    virtual const const_string& getFolder() const = 0;

    // Declares a setting with its default value; the account holds a reference to the callback (None
    // for none). A key already declared keeps its record.
    virtual void addSetting(const const_string& key, const std::wstring& value, PyObject* callback) = 0;
    // Replaces the value and calls the callback with it, every time.
    virtual void changeSetting(const const_string& key, const std::wstring& value) = 0;
    // The value; the empty text for a key the account does not hold.
    virtual const std::wstring& getSetting(const const_string& key) const = 0;
    virtual bool hasSetting(const const_string& key) const = 0;
    // Calls every setting's callback with its value, in the settings' order.
    virtual void apply() = 0;

    // Reads and writes the account's settings file.
    virtual bool load() = 0;
    virtual bool save() = 0;

    // Reads and writes a compressed, checksummed save file of the account's folder.
    virtual bool loadBinaryFile(const const_string& name, TBlobject& data) = 0;
    virtual bool writeBinaryFile(const const_string& name, const TBlobject& data) = 0;

protected:
    ~AccountInterface() = default;
};

// Told of every change of accounts, with the account id.
class AccountServiceListener
{
public:
    virtual void onCreateAccount(const std::wstring& accountID) = 0;
    virtual void onDeleteAccount(const std::wstring& accountID) = 0;
    virtual void onSelectAccount(const std::wstring& accountID) = 0;
    virtual void onUnselectAccount(const std::wstring& accountID) = 0;

protected:
    ~AccountServiceListener() = default;
};

// The accounts by id, ordered by wide-character code units.
using TMapAccounts = std::map<std::wstring, AccountInterface*>;

// The account service, registered as "AccountService": the player accounts, which one is current and
// which is the default, kept in an accounts file of the file group "user".
class AccountServiceInterface : public ServiceInterface
{
public:
    virtual bool initialize(const const_string& accountsPath, AccountServiceListener* listener) = 0;
    // Saves the accounts and destroys them.
    virtual void finalize() = 0;

    virtual AccountInterface* createAccount() = 0;
    virtual void deleteAccount(const std::wstring& accountID) = 0;
    virtual bool selectAccount(const std::wstring& accountID) = 0;

    virtual bool loadAccounts() = 0;
    virtual bool saveAccountsInfo() = 0;

    virtual void setDefaultAccount(const std::wstring& accountID) = 0;
    virtual const std::wstring& getDefaultAccountID() const = 0;
    virtual bool hasDefaultAccountID() const = 0;
    virtual bool selectDefaultAccount() = 0;

    virtual bool hasCurrentAccount() const = 0;
    virtual AccountInterface* getCurrentAccount() = 0;
    virtual AccountInterface* getAccount(const std::wstring& accountID) = 0;
    virtual const TMapAccounts& getAccounts() const = 0;

protected:
    ~AccountServiceInterface() = default;
};

OSTREL_SERVICE_KEY(AccountServiceInterface, "AccountService");
} // namespace Ostrel
