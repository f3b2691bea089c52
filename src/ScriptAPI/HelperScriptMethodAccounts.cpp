// The player accounts, their settings and their binary save files, through the account service. File
// names and account ids from scripts go to the account service as they are: it keeps every file inside
// the account's folder of the user group and refuses other names with its own line.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptAPI/HelperScriptMethod.h"

#include "Kernel/Core/Utils.h"
#include "Kernel/Text/StringizeService.h"
#include "Kernel/Text/UnicodeService.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/AccountServiceInterface.h"

namespace Ostrel
{
namespace
{
// Each call fetches the account service anew through need, under the name the script knows, and
// answers with an empty value when it gets null. Work on the current account goes through
// currentAccount_, which keeps a missing service apart from a missing selection, so that only the
// second is logged here. Settings are held as wide text, and the numeric getters parse that text
// on every read. The file functions turn the name into UTF-8 first, then look for the current
// account, and leave the reading and writing to it.
PyObject* wideObject_(const std::wstring& text)
{
    return Sapline::unicode_from_wchar_size(text.c_str(), text.size());
}
} // namespace

// There are two answers: the result says whether the service is there, and out says whether an
// account is selected. True with a null out means that nobody is selected, so callers test the
// result first and the pointer second.
bool HelperScriptMethod::currentAccount_(const char* function, AccountInterface*& out) const
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>(function);
    // Out is written on the failing path too, so a caller never holds a stale pointer after a
    // false result.
    out = accounts != nullptr ? accounts->getCurrentAccount() : nullptr;
    return accounts != nullptr;
}

// The list is empty both when there is no service and when there are no accounts.
TVectorWString HelperScriptMethod::s_getAccounts()
{
    TVectorWString ids;
    AccountServiceInterface* accounts = need<AccountServiceInterface>("getAccounts");
    if (accounts != nullptr)
    {
        for (const auto& [id, account] : accounts->getAccounts())
        {
            (void)account;
            // The id is copied into the list, so the result stays valid when accounts are deleted
            // later.
            ids.push_back(id);
        }
    }
    return ids;
}

// A script gets the new account's name, or None whether the service was missing or refused to
// create one.
PyObject* HelperScriptMethod::s_createAccount()
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("createAccount");
    AccountInterface* account = accounts != nullptr ? accounts->createAccount() : nullptr;
    if (account == nullptr)
    {
        return Sapline::ret_none();
    }
    return wideObject_(account->getName());
}

// Nothing is returned, so a script that needs the outcome has to ask afterwards, for example with
// getCurrentAccountName.
void HelperScriptMethod::s_selectAccount(const std::wstring& id)
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("selectAccount");
    if (accounts != nullptr)
    {
        accounts->selectAccount(id);
    }
}

void HelperScriptMethod::s_deleteAccount(const std::wstring& id)
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("deleteAccount");
    if (accounts != nullptr)
    {
        accounts->deleteAccount(id);
    }
}

void HelperScriptMethod::s_saveAccounts()
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("saveAccounts");
    if (accounts != nullptr)
    {
        accounts->saveAccountsInfo();
    }
}

// False covers a missing service as well as a missing selection.
bool HelperScriptMethod::s_hasCurrentAccount()
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("hasCurrentAccount");
    return accounts != nullptr && accounts->hasCurrentAccount();
}

// The result is a reference, so both failing paths need a string that outlives the call; a local
// empty string would dangle.
const std::wstring& HelperScriptMethod::s_getCurrentAccountName()
{
    AccountInterface* account = nullptr;
    if (!currentAccount_("getCurrentAccountName", account))
    {
        return Utils::emptyWString();
    }
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Error getCurrentAccountName: currentAccount is none");
        return Utils::emptyWString();
    }
    return account->getName();
}

void HelperScriptMethod::s_setDefaultAccount(const std::wstring& id)
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("setDefaultAccount");
    if (accounts != nullptr)
    {
        accounts->setDefaultAccount(id);
    }
}

const std::wstring& HelperScriptMethod::s_getDefaultAccount()
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("getDefaultAccount");
    // Both branches have to be references to lasting strings: if either gave a plain value, the
    // conditional would build a temporary and the returned reference would dangle.
    return accounts != nullptr ? accounts->getDefaultAccountID() : Utils::emptyWString();
}

bool HelperScriptMethod::s_hasDefaultAccount()
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("hasDefaultAccount");
    return accounts != nullptr && accounts->hasDefaultAccountID();
}

// The answer is the service's own, with false standing in when there is no service to ask.
bool HelperScriptMethod::s_selectDefaultAccount()
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("selectDefaultAccount");
    return accounts != nullptr && accounts->selectDefaultAccount();
}

// Without a selected account the setting is dropped after a log line and the script carries on.
// The callback is passed through as it is, and no reference to it is taken here.
void HelperScriptMethod::s_addSetting(const const_string& key, const std::wstring& value, PyObject* cb)
{
    AccountInterface* account = nullptr;
    if (!currentAccount_("addSetting", account))
    {
        return;
    }
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Error addSetting: currentAccount is none [%s]", key.c_str());
        return;
    }
    account->addSetting(key, value, cb);
}

// None means that there was no account to ask. Once an account is there, its text is returned as a
// string without any parsing, even if it looks like a number.
PyObject* HelperScriptMethod::s_getSetting(const const_string& key)
{
    AccountInterface* account = nullptr;
    if (!currentAccount_("getSetting", account))
    {
        return Sapline::ret_none();
    }
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("getSetting: currentAccount is none [%s]", key.c_str());
        return Sapline::ret_none();
    }
    return wideObject_(account->getSetting(key));
}

// False has three causes: no service, no current account, or an account without the key. Only the
// second leaves a line from here.
bool HelperScriptMethod::s_hasSetting(const const_string& key)
{
    AccountInterface* account = nullptr;
    if (!currentAccount_("hasSetting", account))
    {
        return false;
    }
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("hasSetting: currentAccount is none [%s]", key.c_str());
        return false;
    }
    return account->hasSetting(key);
}

// Failure is None and not 0, so that a stored zero stays distinct from unreadable text: "0" gives
// 0, while "abc" gives None after a log line. Scripts have to test for None before they calculate.
PyObject* HelperScriptMethod::s_getSettingUInt(const const_string& key)
{
    AccountInterface* account = nullptr;
    if (!currentAccount_("getSettingUInt", account))
    {
        return Sapline::ret_none();
    }
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("getSettingUInt: currentAccount is none [%s]", key.c_str());
        return Sapline::ret_none();
    }
    // This start value never reaches the script, since the variable is read only after the parse
    // succeeded.
    uint32_t value = 0;
    if (!Utils::wstringToUnsigned(account->getSetting(key), value))
    {
        LOGGER_ERROR(m_serviceProvider)("getSettingUInt: can't scanf from [%s]", key.c_str());
        return Sapline::ret_none();
    }
    return Sapline::ptr_unsigned_int(value);
}

// It follows the same path as s_getSettingUInt, with None for every failure. The value passes
// through a single-precision float, so long numbers are rounded: the text "16777217" comes back as
// 16777216.
PyObject* HelperScriptMethod::s_getSettingFloat(const const_string& key)
{
    AccountInterface* account = nullptr;
    if (!currentAccount_("getSettingFloat", account))
    {
        return Sapline::ret_none();
    }
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("getSettingFloat: currentAccount is none [%s]", key.c_str());
        return Sapline::ret_none();
    }
    float value = 0.f;
    if (!Utils::wstringToFloat(account->getSetting(key), value))
    {
        LOGGER_ERROR(m_serviceProvider)("getSettingFloat: can't read a number from [%s]", key.c_str());
        return Sapline::ret_none();
    }
    return Sapline::ptr_float(value);
}

bool HelperScriptMethod::s_changeSetting(const const_string& key, const std::wstring& value)
{
    AccountInterface* account = nullptr;
    if (!currentAccount_("changeSetting", account))
    {
        return false;
    }
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("changeSetting: currentAccount is none [%s]", key.c_str());
        return false;
    }
    // The account says so itself when it lacks the key.
    account->changeSetting(key, value);
    // True means that a current account was there to take the change, not that the key was found.
    return true;
}

// The account is looked up by id, so this works without any current account and leaves the
// selection alone.
PyObject* HelperScriptMethod::s_getAccountSetting(const std::wstring& id, const const_string& key)
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("getAccountSetting");
    AccountInterface* account = accounts != nullptr ? accounts->getAccount(id) : nullptr;
    // One null test covers both a missing service and an unknown id, which is why the two share a
    // log line.
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("getAccountSetting account '%ls' is none", id.c_str());
        return Sapline::ret_none();
    }
    return wideObject_(account->getSetting(key));
}

// It joins the lookup by id of s_getAccountSetting with the parsing of s_getSettingUInt, and None
// again stands for every failure.
PyObject* HelperScriptMethod::s_getAccountSettingUInt(const std::wstring& id, const const_string& key)
{
    AccountServiceInterface* accounts = need<AccountServiceInterface>("getAccountSettingUInt");
    AccountInterface* account = accounts != nullptr ? accounts->getAccount(id) : nullptr;
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("getAccountSettingUInt account '%ls' is none", id.c_str());
        return Sapline::ret_none();
    }
    uint32_t value = 0;
    if (!Utils::wstringToUnsigned(account->getSetting(key), value))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("getAccountSettingUInt account '%ls'can't scanf from '%s'", id.c_str(), key.c_str());
        return Sapline::ret_none();
    }
    return Sapline::ptr_unsigned_int(value);
}

// The steps run in the order name, service, account, write, and the first failure ends the call
// with false. The data is not touched before the last step, so an earlier failure writes nothing.
bool HelperScriptMethod::s_writeUserBinaryFile(const std::wstring& name, const TBlobject& data)
{
    std::string utf8;
    // The account takes the file name as a string made from UTF-8, so a name that can't be
    // converted is turned down before any account is asked.
    if (!Helper::unicodeToUtf8(m_serviceProvider, name.c_str(), name.size(), utf8))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("s_writeAccountBinaryFile: invalid file %ls convert to utf8", name.c_str());
        return false;
    }
    AccountInterface* account = nullptr;
    if (!currentAccount_("writeUserBinaryFile", account))
    {
        return false;
    }
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("s_writeAccountBinaryFile: invalid write file %ls (currentAccount is none)", name.c_str());
        return false;
    }
    // The account refuses a name that would leave its folder, with its own line.
    if (!account->writeBinaryFile(Helper::stringizeString(m_serviceProvider, utf8), data))
    {
        // This second line adds the account and the name as the script gave it.
        LOGGER_ERROR(m_serviceProvider)
        ("s_writeAccountBinaryFile: account %ls invalid write file %ls", account->getName().c_str(),
         name.c_str());
        return false;
    }
    return true;
}

// None is kept for failures. A file that loads with no content gives an empty bytes object, so
// scripts should compare with None and not rely on truth, because empty bytes count as false too.
PyObject* HelperScriptMethod::s_loadUserBinaryFile(const std::wstring& name)
{
    std::string utf8;
    if (!Helper::unicodeToUtf8(m_serviceProvider, name.c_str(), name.size(), utf8))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("s_loadAccountBinaryFile: invalid convert filename %ls to utf8", name.c_str());
        return Sapline::ret_none();
    }
    AccountInterface* account = nullptr;
    if (!currentAccount_("loadUserBinaryFile", account))
    {
        return Sapline::ret_none();
    }
    if (account == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("s_loadAccountBinaryFile: invalid load file %ls (currentAccount is none)", name.c_str());
        return Sapline::ret_none();
    }
    TBlobject data;
    if (!account->loadBinaryFile(Helper::stringizeString(m_serviceProvider, utf8), data))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("s_loadAccountBinaryFile: account %ls invalid load file %ls", account->getName().c_str(),
         name.c_str());
        return Sapline::ret_none();
    }
    // Python copies the bytes into its own object, so the local buffer may go away on return. If
    // that allocation fails, the result is null with the Python error set.
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data.data()),
                                     static_cast<Py_ssize_t>(data.size()));
}
} // namespace Ostrel
