// Account settings with real script callbacks, and the settings file on real files.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "AccountTestKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Settings tests with Python functions as callbacks. A callback appends a tuple to the script list
// "calls", so a test sees from calls() which callback ran, with what type and value, and in what
// order. The functions are defined before the account is made, as the tests look them up by name
// with script().
class AccountSettingsTest : public AccountTest
{
protected:
    AccountSettingsTest()
    {
        // Each callback writes down the type and the value it gets.
        EXPECT_TRUE(kernel.run("calls = []\n"
                               "def volume(value): calls.append(('volume', type(value).__name__, value))\n"
                               "def name(value): calls.append(('name', type(value).__name__, value))\n"
                               "def failing(value): raise ValueError('callback failed')\n"));
        // The first account made here is named Player_1, and the expected log lines and file paths
        // below rely on that name. The next one made is Player_2.
        player = &static_cast<Account&>(*accounts().createAccount());
    }

    // The text is Python's own print of the list, so one string comparison checks the callbacks,
    // the argument types, the values and their order.
    std::string calls() const { return kernel.eval("calls"); }

    // The fixture does not own the account. The test that calls restart() looks its account up
    // again by name instead of using this pointer.
    Account* player = nullptr;
};
} // namespace

TEST_F(AccountSettingsTest, ASecondAddKeepsTheFirstSetting)
{
    player->addSetting(str("Volume"), L"80", script("volume"));
    // Both the value and the callback differ from the first add, so replacing either one would
    // show: the value in getSetting, the callback in the change to 50 below.
    player->addSetting(str("Volume"), L"10", script("name"));
    EXPECT_TRUE(contains("Account::addSetting: account 'Player_1' setting 'Volume' already exist"));
    EXPECT_EQ(player->getSetting(str("Volume")), L"80");
    EXPECT_TRUE(player->hasSetting(str("Volume")));
    // Adding calls nothing; changing calls the first callback.
    EXPECT_EQ(calls(), "[]");
    player->changeSetting(str("Volume"), L"50");
    EXPECT_EQ(calls(), "[('volume', 'str', '50')]");
}

TEST_F(AccountSettingsTest, ChangeCallsTheCallbackEveryTimeAndMissingKeysAreLogged)
{
    player->addSetting(str("Volume"), L"80", script("volume"));
    // None counts as no callback: the change to "yes" below stores the value and leaves no entry
    // in the list.
    player->addSetting(str("Quiet"), L"no", Py_None);
    player->addSetting(str("Broken"), L"x", script("failing"));
    player->changeSetting(str("Volume"), L"\u00e9t\u00e9");
    // The same value again still calls the callback, so there is no shortcut for an unchanged
    // value. The accented letters also check the conversion from wide text to a Python str.
    player->changeSetting(str("Volume"), L"\u00e9t\u00e9");
    player->changeSetting(str("Quiet"), L"yes");
    EXPECT_EQ(calls(), "[('volume', 'str', '\u00e9t\u00e9'), ('volume', 'str', '\u00e9t\u00e9')]");
    EXPECT_EQ(player->getSetting(str("Quiet")), L"yes");

    // A callback that raises is reported and the value stays changed.
    player->changeSetting(str("Broken"), L"y");
    EXPECT_TRUE(kernel.textAt(LM_ERROR).find("callback failed") != std::string::npos);
    EXPECT_EQ(player->getSetting(str("Broken")), L"y");

    kernel.logger().clear();
    // Changing a missing key does not create it. Reading it gives an empty text and a log line, so
    // a caller tells "missing" from "empty" with hasSetting.
    player->changeSetting(str("Missing"), L"1");
    EXPECT_TRUE(contains("Account::changeSetting account Player_1 setting 'Missing' does not exist. Can't change"));
    EXPECT_EQ(player->getSetting(str("Missing")), L"");
    EXPECT_TRUE(contains("Account::getSetting account 'Player_1' setting 'Missing' does not exist. Can't get"));
    EXPECT_FALSE(player->hasSetting(str("Missing")));
}

TEST_F(AccountSettingsTest, ApplyCallsEveryCallbackInTheSettingsOrder)
{
    const char* keys[] = {"Music", "Volume", "Name", "Language", "Difficulty", "Subtitles"};
    EXPECT_TRUE(kernel.run("def record(key):\n"
                           "    return lambda value: calls.append((key, value))\n"));
    for (const char* key : keys)
    {
        // record() binds its key at the call, so each lambda keeps its own key. The call returns a
        // new reference, which the loop must give back after the add.
        PyObject* callback = PyObject_CallFunction(script("record"), "s", key);
        ASSERT_NE(callback, nullptr);
        player->addSetting(str(key), std::wstring(key, key + std::strlen(key)) + L"!", callback);
        Py_DECREF(callback); // the account holds its own reference
    }
    // apply() has to pass over a setting without a callback, so this key is absent from the
    // expected list.
    player->addSetting(str("NoCallback"), L"-", nullptr);

    // The order of the names: hash first, then text.
    std::vector<const_string> order;
    for (const char* key : keys)
    {
        order.push_back(str(key));
    }
    // The expected order comes from the comparison of const_string itself, so the test holds
    // whatever the hashes of these names are.
    std::sort(order.begin(), order.end());
    std::string expected = "[";
    for (const const_string& key : order)
    {
        // The comma is added once something follows the opening bracket. Two keys would give
        // [('Music', 'Music!'), ('Volume', 'Volume!')], and the value with its "!" shows that a
        // callback got the value of its own key.
        expected += std::string(expected.size() > 1 ? ", " : "") + "('" + key.c_str() + "', '" + key.c_str() + "!')";
    }
    expected += "]";
    player->apply();
    EXPECT_EQ(calls(), expected);

    // Selecting the account applies it too.
    EXPECT_TRUE(kernel.run("calls.clear()"));
    accounts().selectAccount(L"Player_1");
    EXPECT_EQ(calls(), expected);
}

TEST_F(AccountSettingsTest, TheSettingsFileReadsBackAndKeepsOnlyDeclaredKeys)
{
    // The listener runs inside createAccount, when the new account is already the current one.
    // That is where an account declares its settings and their defaults.
    listener.onCreate = [this](const std::wstring&)
    {
        AccountInterface* current = accounts().getCurrentAccount();
        current->addSetting(str("Name"), L"nobody", nullptr);
        current->addSetting(str("Motto"), L"none", nullptr);
        current->addSetting(str("Volume"), L"80", script("volume"));
    };
    AccountInterface* second = accounts().createAccount();
    second->changeSetting(str("Name"), L" Ann");
    second->changeSetting(str("Motto"), L"win; or #not");
    ASSERT_TRUE(accounts().saveAccountsInfo());

    std::vector<const_string> order = {str("Name"), str("Motto"), str("Volume")};
    std::sort(order.begin(), order.end());
    // A value with a leading blank or a comment sign is written in quotes, so that reading gives
    // it back whole. A plain value such as 80 is written without them.
    const std::map<std::string, std::string> lines = {
        {"Name", "Name = \" Ann\"\n"}, {"Motto", "Motto = \"win; or #not\"\n"}, {"Volume", "Volume = 80\n"}};
    std::string expected = "[SETTINGS]\n";
    for (const const_string& key : order)
    {
        expected += lines.at(key.c_str());
    }
    EXPECT_EQ(userFile("Player_2/settings.ini"), expected);

    // A key the account does not declare loads and is gone after the next save; one it declares but the
    // file lacks keeps its default, with a warning.
    plant("Player_2/settings.ini", "[SETTINGS]\nName = \" Ann\"\nVolume = 30\nRetired = yes\n");
    restart();
    // The settings have to be declared again before loadAccounts, because loading fills declared
    // keys and drops the others. "Added" is new here and "Motto" is missing from the planted file,
    // so both keep their defaults.
    listener.onCreate = [this](const std::wstring&)
    {
        AccountInterface* current = accounts().getCurrentAccount();
        current->addSetting(str("Name"), L"nobody", nullptr);
        current->addSetting(str("Motto"), L"none", nullptr);
        current->addSetting(str("Volume"), L"80", script("volume"));
        current->addSetting(str("Added"), L"new default", nullptr);
    };
    EXPECT_TRUE(kernel.run("calls.clear()"));
    ASSERT_TRUE(accounts().loadAccounts());
    AccountInterface* loaded = accounts().getAccount(L"Player_2");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getSetting(str("Name")), L" Ann");
    EXPECT_EQ(loaded->getSetting(str("Volume")), L"30");
    EXPECT_EQ(loaded->getSetting(str("Motto")), L"none");
    EXPECT_EQ(loaded->getSetting(str("Added")), L"new default");
    EXPECT_FALSE(loaded->hasSetting(str("Retired")));
    EXPECT_TRUE(contains("Account::load account 'Player_2' failed get setting 'Added'"));
    // Loading calls no callback; the selection of the current account does.
    EXPECT_EQ(calls(), "[('volume', 'str', '30')]");
    ASSERT_TRUE(loaded->save());
    EXPECT_EQ(userFile("Player_2/settings.ini").find("Retired"), std::string::npos);
    EXPECT_NE(userFile("Player_2/settings.ini").find("Added = new default\n"), std::string::npos);
}

TEST_F(AccountSettingsTest, KeysAndValuesTheReaderCouldNotReadBackAreRefused)
{
    // The last key has 64 characters, one more than the longest accepted; the 63 characters added
    // after the loop mark the other side of the limit.
    const std::string keys[] = {"",          "a=b",       " lead",    "trail ", "[section]", ";comment",
                                "line\nfeed", std::string(64, 'k')};
    for (const std::string& key : keys)
    {
        SCOPED_TRACE(key);
        kernel.logger().clear();
        player->addSetting(str(key), L"value", nullptr);
        EXPECT_TRUE(contains("' invalid key"));
        EXPECT_FALSE(player->hasSetting(str(key)));
    }
    player->addSetting(str(std::string(63, 'k')), L"value", nullptr);
    EXPECT_TRUE(player->hasSetting(str(std::string(63, 'k'))));

    player->addSetting(str("Name"), L"kept", nullptr);
    ASSERT_TRUE(player->save());
    const std::string saved = userFile("Player_1/settings.ini");
    // changeSetting takes a value of any of these lengths; the limit of 255 is checked when the
    // account is saved. The refused save must leave the earlier file as it was, which the
    // comparison with "saved" checks.
    player->changeSetting(str("Name"), std::wstring(300, L'n'));
    kernel.logger().clear();
    EXPECT_FALSE(player->save());
    EXPECT_TRUE(contains("writeIniSetting key Name value size 300 max 255"));
    EXPECT_TRUE(contains("Account::save account 'Player_1' invalid setting 'Name'. Settings not saved "
                         "Player_1\\settings.ini"));
    EXPECT_EQ(userFile("Player_1/settings.ini"), saved);
    // The whole account save fails with it, and the accounts file still lists the account.
    EXPECT_FALSE(accounts().saveAccountsInfo());
    EXPECT_TRUE(contains("AccountManager::finalize invalid save account Player_1:Player_1"));

    // A file past the reader's size fails before it is written.
    player->changeSetting(str("Name"), L"kept");
    for (int index = 0; index != 80; ++index)
    {
        // A value of 200 characters is under the limit for one value, so it is the total that
        // fails: 80 lines of 209 or 210 bytes make 16790, already over 16383 before the header and
        // the other settings.
        player->addSetting(str("Long" + std::to_string(index)), std::wstring(200, L'v'), nullptr);
    }
    kernel.logger().clear();
    EXPECT_FALSE(player->save());
    EXPECT_TRUE(contains("AccountIniFile::save file 'Player_1\\settings.ini' size "));
    EXPECT_TRUE(contains("over the ini reader's 16383 bytes"));
    EXPECT_TRUE(contains("Account::save can't open file for writing. Account 'Player_1' settings not saved "
                         "Player_1\\settings.ini"));
    EXPECT_EQ(userFile("Player_1/settings.ini"), saved);
}
