// The helper functions' accounts, settings and user binary files over the real game's account service on
// a temporary user folder: the accounts a script makes and selects, settings declared by the
// personality and read typed, the lines of every call without a current account, the files
// "saveAccounts" writes (and the two no-ops that write nothing) read back by a new account service, save
// files across a new account service, and names that would leave the account's folder.

#include "ScriptAPI/HelperApiKernel.h"

#include "Game/AccountManager.h"
#include "Game/AccountTestKernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace Ostrel::Tests
{
namespace
{
// Every file below the folder with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (entry.is_regular_file())
        {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            files[std::filesystem::relative(entry.path(), root).string()] = bytes.str();
        }
    }
    return files;
}

class HelperAccounts : public testing::Test, public HelperApiKernel
{
protected:
    // The personality declares two settings on every new account, as games do.
    void startWithSettings()
    {
        start("import Ostrel\n"
              "def onCreateAccount(id):\n"
              "    Ostrel.addSetting('volume', '12', volume)\n"
              "    Ostrel.addSetting('scale', '1.5', None)\n"
              "    Ostrel.addSetting('name', 'x', None)\n"
              "def volume(value):\n"
              "    heard.append(('volume', value))\n");
    }

    // A new account service on the same user folder (not registered), whose creation handler declares
    // the setting before the account's file is read.
    AccountManager* reopen(RecordingAccountListener& listener)
    {
        AccountServiceInterface* service = nullptr;
        EXPECT_TRUE(createAccountManager(&service));
        auto* accounts = static_cast<AccountManager*>(service);
        accounts->setServiceProvider(kernel.provider());
        listener.onCreate = [accounts, this](const std::wstring&)
        { accounts->getCurrentAccount()->addSetting(kernel.str("volume"), L"0", Py_None); };
        EXPECT_TRUE(accounts->initialize(kernel.str("accounts.ini"), &listener));
        EXPECT_TRUE(accounts->loadAccounts()) << errors();
        return accounts;
    }

    std::filesystem::path user() const { return kernel.dir().path() / "user"; }
};
} // namespace

TEST_F(HelperAccounts, AScriptMakesSelectsAndReadsAccountsAndTypedSettings)
{
    startWithSettings();
    ASSERT_TRUE(run("made = createAccount()\n"
                    "selectAccount(made)\n"))
        << errors();
    const struct
    {
        const char* expression;
        const char* result;
    } cases[] = {
        {"made", "'Player_1'"},
        {"(getAccounts(), hasCurrentAccount(), getCurrentAccountName())", "(['Player_1'], True, 'Player_1')"},
        {"(getSetting('volume'), getSettingUInt('volume'), getSettingFloat('scale'))", "('12', 12, 1.5)"},
        {"(hasSetting('volume'), hasSetting('nothing'))", "(True, False)"},
        {"changeSetting('volume', '7')", "True"},
        // The selection applied the declared value, the change the new one.
        {"(getSetting('volume'), heard)", "('7', [('volume', '12'), ('volume', '7')])"},
        {"(getAccountSetting('Player_1', 'volume'), getAccountSettingUInt('Player_1', 'volume'))",
         "('7', 7)"},
        {"(hasDefaultAccount(), getDefaultAccount())", "(False, '')"},
        {"setDefaultAccount('Player_1')", "None"},
        {"(hasDefaultAccount(), getDefaultAccount(), selectDefaultAccount())", "(True, 'Player_1', True)"},
        {"(createAccount(), sorted(getAccounts()))", "('Player_2', ['Player_1', 'Player_2'])"},
        {"deleteAccount('Player_2')", "None"},
        {"getAccounts()", "['Player_1']"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(eval(c.expression), c.result) << c.expression << errors();
    }
    EXPECT_EQ(errors(), "");
    // Making an account leaves none current.
    EXPECT_EQ(eval("hasCurrentAccount()"), "False");
    ASSERT_TRUE(run("selectAccount('Player_1')\n")) << errors();

    // Values that do not read as numbers: None and a line naming the key.
    const struct
    {
        const char* call;
        const char* line;
    } refused[] = {
        {"getSettingUInt('name')", "getSettingUInt: can't scanf from [name]"},
        {"getSettingFloat('name')", "getSettingFloat: can't read a number from [name]"},
        {"getAccountSettingUInt('Player_1', 'name')",
         "getAccountSettingUInt account 'Player_1'can't scanf from 'name'"},
        {"getAccountSetting('Nobody', 'volume')", "getAccountSetting account 'Nobody' is none"},
        {"getAccountSettingUInt('Nobody', 'volume')", "getAccountSettingUInt account 'Nobody' is none"},
    };
    for (const auto& c : refused)
    {
        kernel.logger().clear();
        EXPECT_EQ(eval(c.call), "None") << c.call;
        EXPECT_TRUE(logged(c.line)) << c.call << ": " << errors();
    }
    // A key the account lacks: the empty text, and True from the change, each after the account's line.
    kernel.logger().clear();
    EXPECT_EQ(eval("(getSetting('nothing'), changeSetting('nothing', 'z'))"), "('', True)");
    EXPECT_EQ(kernel.linesAt(LM_ERROR).size(), 2u) << errors();
}

// Without a current account: None, False or the empty text, each with exactly the one line of its row.
TEST_F(HelperAccounts, EveryCallWithoutACurrentAccountLogsOneLine)
{
    startWithSettings();
    const struct
    {
        const char* call;
        const char* result;
        const char* line;
    } cases[] = {
        {"getSetting('volume')", "None", "getSetting: currentAccount is none [volume]"},
        {"addSetting('volume', '1', None)", "None", "Error addSetting: currentAccount is none [volume]"},
        {"hasSetting('volume')", "False", "hasSetting: currentAccount is none [volume]"},
        {"getSettingUInt('volume')", "None", "getSettingUInt: currentAccount is none [volume]"},
        {"getSettingFloat('volume')", "None", "getSettingFloat: currentAccount is none [volume]"},
        {"changeSetting('volume', '1')", "False", "changeSetting: currentAccount is none [volume]"},
        {"getCurrentAccountName()", "''", "Error getCurrentAccountName: currentAccount is none"},
        {"writeUserBinaryFile('save', b'x')", "False",
         "s_writeAccountBinaryFile: invalid write file save (currentAccount is none)"},
        {"loadUserBinaryFile('save')", "None",
         "s_loadAccountBinaryFile: invalid load file save (currentAccount is none)"},
    };
    for (const auto& c : cases)
    {
        kernel.logger().clear();
        EXPECT_EQ(eval(c.call), c.result) << c.call;
        const std::vector<std::string> lines = kernel.linesAt(LM_ERROR);
        ASSERT_EQ(lines.size(), 1u) << c.call << ": " << errors();
        EXPECT_NE(lines.front().find(c.line), std::string::npos) << lines.front();
    }
    EXPECT_EQ(eval("hasCurrentAccount()"), "False");
}

TEST_F(HelperAccounts, SaveAccountsWritesWhatANewAccountServiceReadsAndTheNoOpsWriteNothing)
{
    startWithSettings();
    ASSERT_TRUE(run("selectAccount(createAccount())\nchangeSetting('volume', '9')\nsaveAccounts()\n"))
        << errors();
    ASSERT_TRUE(std::filesystem::exists(user() / "accounts.ini"));
    ASSERT_TRUE(std::filesystem::exists(user() / "Player_1" / "settings.ini"));
    ASSERT_TRUE(run("changeSetting('volume', '10')\n")) << errors();
    const auto before = snapshot(kernel.dir().path());
    ASSERT_TRUE(run("saveAccount()\nsaveAccountsInfo()\n")) << errors();
    EXPECT_EQ(snapshot(kernel.dir().path()), before);

    RecordingAccountListener listener;
    AccountManager* accounts = reopen(listener);
    AccountInterface* account = accounts->getAccount(L"Player_1");
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->getSetting(kernel.str("volume")), L"9");
    destroyAccountManager(accounts);
}

TEST_F(HelperAccounts, UserBinaryFilesRoundTripAcrossANewAccountService)
{
    startWithSettings();
    ASSERT_TRUE(run("selectAccount(createAccount())\n")) << errors();
    EXPECT_EQ(eval("writeUserBinaryFile('save.bin', b'a\\0b')"), "True") << errors();
    EXPECT_EQ(eval("loadUserBinaryFile('save.bin')"), "b'a\\x00b'");
    EXPECT_EQ(eval("loadUserBinaryFile('other.bin')"), "None");
    EXPECT_TRUE(logged("s_loadAccountBinaryFile: account Player_1 invalid load file other.bin"));
    finalize();

    // A new account service takes the place of the game's.
    RecordingAccountListener listener;
    AccountManager* accounts = reopen(listener);
    kernel.provider()->registerService("AccountService", accounts);
    EXPECT_EQ(eval("(selectAccount('Player_1'), loadUserBinaryFile('save.bin'))"), "(None, b'a\\x00b')")
        << errors();
    kernel.provider()->unregisterService("AccountService");
    destroyAccountManager(accounts);
}

// Names that would reach out of the account's folder are refused by the account service; nothing is
// written anywhere.
TEST_F(HelperAccounts, NamesThatLeaveTheAccountsFolderAreRefused)
{
    startWithSettings();
    ASSERT_TRUE(run("selectAccount(createAccount())\n")) << errors();
    const auto before = snapshot(kernel.dir().path());
    for (const char* name : {"'../escape.bin'", "'/tmp/escape.bin'", "'a\\0b.bin'", "'..'", "'sub/x.bin'",
                             "'..\\\\escape.bin'", "'a' * 129", "'a' * 100000"})
    {
        SCOPED_TRACE(name);
        kernel.logger().clear();
        EXPECT_EQ(eval(std::string("writeUserBinaryFile(") + name + ", b'data')"), "False");
        EXPECT_TRUE(logged("Account::writeBinaryFile: account Player_1 invalid file name")) << errors();
        EXPECT_TRUE(logged("s_writeAccountBinaryFile: account Player_1 invalid write file")) << errors();
        kernel.logger().clear();
        EXPECT_EQ(eval(std::string("loadUserBinaryFile(") + name + ")"), "None");
        EXPECT_TRUE(logged("Account::loadBinaryFile: account Player_1 invalid file name")) << errors();
    }
    EXPECT_EQ(snapshot(kernel.dir().path()), before);
    // A save named as the account's settings file would take its place.
    ASSERT_TRUE(run("saveAccounts()\n")) << errors();
    const auto saved = snapshot(kernel.dir().path());
    kernel.logger().clear();
    EXPECT_EQ(eval("writeUserBinaryFile('settings.ini', b'data')"), "False");
    EXPECT_TRUE(
        logged("Account::writeBinaryFile: account Player_1 file name 'settings.ini' is the settings file"))
        << errors();
    EXPECT_EQ(snapshot(kernel.dir().path()), saved);
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape.bin"));
}

// Before the game's initialisation there is no account service: one line naming it, and the failure value.
TEST(HelperAccountsWithoutService, TheCallsAnswerTheirFailureValueWithOneLine)
{
    HelperApiKernel helper;
    for (const char* call : {"createAccount()", "getSetting('x')", "loadUserBinaryFile('x')"})
    {
        helper.kernel.logger().clear();
        EXPECT_EQ(helper.eval(call), "None") << call;
        const std::vector<std::string> lines = helper.kernel.linesAt(LM_ERROR);
        ASSERT_EQ(lines.size(), 1u) << call << ": " << helper.errors();
        EXPECT_NE(lines.front().find("service 'AccountService' is not registered"), std::string::npos)
            << lines.front();
    }
    EXPECT_EQ(helper.eval("(getAccounts(), hasCurrentAccount(), saveAccounts())"), "([], False, None)");
}
} // namespace Ostrel::Tests
