// Script callbacks and listeners that call back into the account service from inside a notification or a
// setting's callback: deleting, selecting and creating accounts leaves no account freed while it is used,
// no dangling current account and a consistent order of notifications.

#include "AccountTestKernel.h"

#include "Script/Sapline/SaplineFunctorAdapter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace fs = std::filesystem;

namespace
{
using Calls = std::vector<std::string>;

class AccountReentryTest : public AccountTest
{
protected:
    // Script functions of the module "Ostrel" that call the account service, as the game's account
    // functions do.
    struct ServiceCalls
    {
        AccountReentryTest* test;
        void deleteAccount(const std::wstring& id) { test->accounts().deleteAccount(id); }
        bool selectAccount(const std::wstring& id) { return test->accounts().selectAccount(id); }
        bool hasAccount(const std::wstring& id) { return test->accounts().getAccounts().count(id) != 0; }
        void applyAccount(const std::wstring& id) { test->accounts().getAccount(id)->apply(); }
    };

    AccountReentryTest()
    {
        Sapline::def_functor("deleteAccount", &m_calls, &ServiceCalls::deleteAccount, nullptr);
        Sapline::def_functor("selectAccount", &m_calls, &ServiceCalls::selectAccount, nullptr);
        Sapline::def_functor("hasAccount", &m_calls, &ServiceCalls::hasAccount, nullptr);
        Sapline::def_functor("applyAccount", &m_calls, &ServiceCalls::applyAccount, nullptr);
        EXPECT_TRUE(kernel.run("from Ostrel import deleteAccount, selectAccount, hasAccount, applyAccount\n"
                               "calls = []\n"
                               // Deletes its own account the first time it is called.
                               "def leave(value):\n"
                               "    calls.append(value)\n"
                               "    if hasAccount('Player_1'): deleteAccount('Player_1')\n"
                               "def other(value):\n"
                               "    calls.append(value)\n"
                               "    selectAccount('Player_2')\n"
                               "def again(value):\n"
                               "    calls.append(value)\n"
                               "    selectAccount('Player_1')\n"
                               "def reapply(value):\n"
                               "    calls.append(value)\n"
                               "    applyAccount('Player_1')\n"));
    }

    // A fresh service with Player_1 and Player_2, Player_2 current; Player_1 has four settings whose
    // callbacks are all the named one.
    void makeAccounts(const char* callback)
    {
        fs::remove_all(user());
        fs::create_directories(user());
        restart();
        accounts().createAccount();
        accounts().createAccount();
        for (const std::string key : {"Music", "Volume", "Language", "Subtitles"})
        {
            account(L"Player_1").addSetting(str(key), std::wstring(key.begin(), key.end()), script(callback));
        }
        listener.calls.clear();
        EXPECT_TRUE(kernel.run("calls.clear()"));
        kernel.logger().clear();
    }

    size_t callbacks() const { return static_cast<size_t>(std::stoul(kernel.eval("len(calls)"))); }

private:
    ServiceCalls m_calls{this};
};
} // namespace

TEST_F(AccountReentryTest, ASettingCallbackThatDeletesItsAccountEndsTheWalk)
{
    // Applied by the selection, by the account itself, and through a change of one setting.
    for (int way = 0; way != 3; ++way)
    {
        SCOPED_TRACE(way);
        makeAccounts("leave");
        if (way == 0)
        {
            EXPECT_FALSE(accounts().selectAccount(L"Player_1"));
            EXPECT_TRUE(
                contains("AccountManager::selectAccount account 'Player_1' was deleted or unselected while "
                         "its settings were applied"));
            EXPECT_EQ(listener.calls, (Calls{"unselect Player_2", "unselect Player_1", "delete Player_1"}));
        }
        else if (way == 1)
        {
            accounts().getAccount(L"Player_1")->apply();
            EXPECT_EQ(listener.calls, Calls{"delete Player_1"});
        }
        else
        {
            accounts().getAccount(L"Player_1")->changeSetting(str("Volume"), L"loud");
            EXPECT_EQ(listener.calls, Calls{"delete Player_1"});
        }
        // The first callback deleted the account; no other callback of it was called.
        EXPECT_EQ(callbacks(), 1u);
        EXPECT_EQ(accounts().getAccounts().count(L"Player_1"), 0u);
        EXPECT_FALSE(fs::exists(user() / "Player_1"));
        EXPECT_EQ(accounts().hasCurrentAccount(), way != 0);
        ASSERT_TRUE(accounts().saveAccountsInfo());
        EXPECT_EQ(userFile("accounts.ini").find("Player_1"), std::string::npos);
    }
}

TEST_F(AccountReentryTest, ASettingCallbackCannotSelectOrApplyWhileItsAccountIsSelected)
{
    // Another account, its own account again, and its own settings again: the selection under way is not
    // replaced, and the walk is not begun again from inside itself (where every callback would begin it
    // again, without end).
    struct Case
    {
        const char* callback;
        const char* line;
    };
    const Case cases[] = {
        {"other",
         "AccountManager::selectAccount can't select account 'Player_2' while the current account changes"},
        {"again",
         "AccountManager::selectAccount can't select account 'Player_1' while the current account changes"},
        {"reapply", "Account::apply account 'Player_1' settings are being applied"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.callback);
        makeAccounts(c.callback);
        EXPECT_TRUE(accounts().selectAccount(L"Player_1"));
        EXPECT_EQ(callbacks(), 4u);
        EXPECT_EQ(listener.calls, (Calls{"unselect Player_2", "select Player_1"}));
        EXPECT_EQ(accounts().getCurrentAccount()->getName(), L"Player_1");
        EXPECT_EQ(kernel.linesAt(LM_ERROR), std::vector<std::string>(4, std::string(c.line) + "\n"));
    }
}

TEST_F(AccountReentryTest, ListenersThatDeleteTheAccountBeingUnselected)
{
    // The listener deletes the account it is told of once, from inside its unselection.
    const auto deleting = [this](const std::string& operation, const std::wstring& id)
    {
        if (operation == "unselect" && accounts().getAccounts().count(id) != 0)
        {
            accounts().deleteAccount(id);
        }
    };
    struct Case
    {
        const char* name;
        std::function<void(AccountManager&)> action;
        Calls calls;
        const wchar_t* current; // null: none
    };
    const Case cases[] = {
        {"delete",
         [](AccountManager& service) { service.deleteAccount(L"Player_1"); },
         {"unselect Player_1", "delete Player_1"},
         nullptr},
        {"select",
         [](AccountManager& service) { EXPECT_TRUE(service.selectAccount(L"Player_2")); },
         {"unselect Player_1", "delete Player_1", "select Player_2"},
         L"Player_2"},
        {"create",
         [](AccountManager& service) { EXPECT_NE(service.createAccount(), nullptr); },
         {"unselect Player_1", "delete Player_1", "create Player_3"},
         L"Player_3"},
        {"finalize",
         [](AccountManager& service) { service.finalize(); },
         {"unselect Player_1", "delete Player_1"},
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(user());
        fs::create_directories(user());
        restart();
        listener.onCall = nullptr;
        accounts().createAccount();
        accounts().createAccount();
        accounts().selectAccount(L"Player_1");
        listener.calls.clear();
        listener.onCall = deleting;
        c.action(accounts());
        listener.onCall = nullptr;
        EXPECT_EQ(listener.calls, c.calls);
        EXPECT_EQ(accounts().getAccounts().count(L"Player_1"), 0u);
        EXPECT_FALSE(fs::exists(user() / "Player_1"));
        if (c.current == nullptr)
        {
            EXPECT_FALSE(accounts().hasCurrentAccount());
        }
        else
        {
            ASSERT_TRUE(accounts().hasCurrentAccount());
            EXPECT_EQ(accounts().getCurrentAccount()->getName(), c.current);
        }
        if (std::string(c.name) == "finalize")
        {
            EXPECT_EQ(userFile("accounts.ini"),
                      "[SETTINGS]\nAccountEnumerator = 2\n[ACCOUNTS]\nAccount = Player_2\n");
        }
    }

    // The account to be selected, deleted while the current one is unselected.
    fs::remove_all(user());
    fs::create_directories(user());
    restart();
    accounts().createAccount();
    accounts().createAccount();
    listener.onCall = [this](const std::string& operation, const std::wstring&)
    {
        if (operation == "unselect")
        {
            accounts().deleteAccount(L"Player_1");
        }
    };
    listener.calls.clear();
    EXPECT_FALSE(accounts().selectAccount(L"Player_1"));
    EXPECT_TRUE(
        contains("AccountManager::selectAccount account 'Player_1' was deleted while the current account "
                 "was unselected"));
    EXPECT_EQ(listener.calls, (Calls{"unselect Player_2", "delete Player_1"}));
    EXPECT_FALSE(accounts().hasCurrentAccount());
}

TEST_F(AccountReentryTest, ListenersCannotSelectOrCreateWhileAnAccountIsUnselected)
{
    accounts().createAccount();
    accounts().createAccount();
    accounts().createAccount();
    accounts().selectAccount(L"Player_1");
    AccountInterface* created = nullptr;
    listener.onCall = [&](const std::string& operation, const std::wstring&)
    {
        if (operation == "unselect")
        {
            EXPECT_FALSE(accounts().selectAccount(L"Player_3"));
            created = accounts().createAccount();
        }
    };
    listener.calls.clear();
    kernel.logger().clear();
    accounts().deleteAccount(L"Player_1");
    EXPECT_EQ(listener.calls, (Calls{"unselect Player_1", "delete Player_1"}));
    EXPECT_EQ(created, nullptr);
    EXPECT_TRUE(
        contains("AccountManager::selectAccount can't select account 'Player_3' while the current account "
                 "changes"));
    EXPECT_TRUE(
        contains("AccountManager::createAccount can't create an account while the current account changes"));
    EXPECT_FALSE(accounts().hasCurrentAccount());
    // No id was used up by the refused creation.
    EXPECT_EQ(accounts().getAccountEnumerator(), 3u);

    // After the notification, in those that end an operation, the service takes new changes.
    listener.onCall = [this](const std::string& operation, const std::wstring&)
    {
        if (operation == "delete")
        {
            EXPECT_TRUE(accounts().selectAccount(L"Player_3"));
        }
    };
    listener.calls.clear();
    accounts().deleteAccount(L"Player_2");
    EXPECT_EQ(listener.calls, (Calls{"delete Player_2", "select Player_3"}));
    EXPECT_EQ(accounts().getCurrentAccount()->getName(), L"Player_3");
}

TEST_F(AccountReentryTest, ListenersThatDeleteAccountsWhileOthersLoad)
{
    plant("Player_1/settings.ini", "[SETTINGS]\n");
    plant("Player_2/settings.ini", "[SETTINGS]\n");
    // Player_3 has no settings and does not load.
    plant("accounts.ini", "[SETTINGS]\nAccountEnumerator = 3\n[ACCOUNTS]\n"
                          "Account = Player_1\nAccount = Player_2\nAccount = Player_3\n");

    // The account loaded last, deleted while a later one loads: none is selected in its place.
    listener.onCall = [this](const std::string& operation, const std::wstring& id)
    {
        if (operation == "create" && id == L"Player_3")
        {
            accounts().deleteAccount(L"Player_2");
        }
    };
    EXPECT_FALSE(accounts().loadAccounts());
    EXPECT_TRUE(contains("AccountManager::loadAccounts invalid set valid account 'Player_2'"));
    EXPECT_EQ(accounts().getAccounts().size(), 1u);
    EXPECT_FALSE(accounts().hasCurrentAccount());

    // The account current before the load, deleted while one loads.
    plant("Player_2/settings.ini", "[SETTINGS]\n");
    restart();
    listener.onCall = nullptr;
    plant("Player_9/settings.ini", "[SETTINGS]\n");
    plant("accounts.ini", "[SETTINGS]\nAccountEnumerator = 3\n[ACCOUNTS]\nAccount = Player_9\n");
    ASSERT_TRUE(accounts().loadAccounts());
    plant("accounts.ini",
          "[SETTINGS]\nAccountEnumerator = 3\n[ACCOUNTS]\nAccount = Player_1\nAccount = Player_2\n");
    listener.onCall = [this](const std::string& operation, const std::wstring& id)
    {
        if (operation == "create" && id == L"Player_1")
        {
            accounts().deleteAccount(L"Player_9");
        }
    };
    listener.calls.clear();
    ASSERT_TRUE(accounts().loadAccounts());
    EXPECT_EQ(listener.calls,
              (Calls{"create Player_1", "delete Player_9", "create Player_2", "select Player_2"}));
    EXPECT_EQ(accounts().getCurrentAccount()->getName(), L"Player_2");
}

TEST_F(AccountReentryTest, AListenerThatLoadsTheAccountBeingCreated)
{
    // The accounts file lists the id the creation takes, and its settings appear in the folder the creation
    // made: the loaded account stays, the new one is dropped.
    plant("accounts.ini", "[SETTINGS]\nAccountEnumerator = 0\n[ACCOUNTS]\nAccount = Player_1\n");
    bool loaded = false;
    listener.onCall = [&](const std::string& operation, const std::wstring&)
    {
        if (operation == "create" && !loaded)
        {
            loaded = true;
            plant("Player_1/settings.ini", "[SETTINGS]\n");
            EXPECT_TRUE(accounts().loadAccounts());
        }
    };
    EXPECT_EQ(accounts().createAccount(), nullptr);
    EXPECT_TRUE(
        contains("AccountManager::createAccount_: Account with ID 'Player_1' already exist. Account not "
                 "created"));
    EXPECT_EQ(listener.calls, (Calls{"create Player_1", "create Player_1", "select Player_1"}));
    ASSERT_EQ(accounts().getAccounts().size(), 1u);
    EXPECT_EQ(accounts().getCurrentAccount(), accounts().getAccount(L"Player_1"));
}

TEST_F(AccountReentryTest, ACallbackReleasedAtTheEndThatDeletesAnAccount)
{
    // The last reference of a callback goes with its account; the object's finaliser deletes the account
    // destroyed before it.
    EXPECT_TRUE(kernel.run("class Leaver:\n"
                           "    def __call__(self, value): pass\n"
                           "    def __del__(self):\n"
                           "        calls.append('released')\n"
                           "        deleteAccount('Player_1')\n"
                           "leaver = Leaver()\n"));
    accounts().createAccount();
    accounts().createAccount();
    account(L"Player_2").addSetting(str("Volume"), L"80", script("leaver"));
    EXPECT_TRUE(kernel.run("del leaver"));
    accounts().finalize();
    EXPECT_EQ(kernel.eval("calls"), "['released']");
    EXPECT_TRUE(accounts().getAccounts().empty());
    // The accounts were being destroyed, not deleted: both folders stay.
    EXPECT_TRUE(fs::is_directory(user() / "Player_1"));
    EXPECT_TRUE(fs::is_directory(user() / "Player_2"));
    EXPECT_EQ(listener.calls,
              (Calls{"create Player_1", "unselect Player_1", "create Player_2", "unselect Player_2"}));
    EXPECT_TRUE(contains("AccountManager::deleteAccount Can't delete account 'Player_1'. There is no account with "
                         "such ID"));
}
