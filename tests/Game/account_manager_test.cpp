// The account service on real files of a temporary "user" group: first start, creation, the accounts file,
// selection at load, deletion and finalisation, and what it keeps when files cannot be read or written.

#include "AccountTestKernel.h"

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

// Neither a select nor a default id is given, so a load of this list ends on the rule that takes
// the last account that loaded. With Player_2 unreadable that is Player_1.
const char* const TwoAccounts = "[SETTINGS]\n"
                                "AccountEnumerator = 2\n"
                                "[ACCOUNTS]\n"
                                "Account = Player_1\n"
                                "Account = Player_2\n";

// Used both to plant a file and to compare what the service wrote, so it has to match the writer
// byte for byte: settingsFile("second") is "[SETTINGS]\nName = second\n", with blanks around the
// equals sign and a closing line break.
std::string settingsFile(const std::string& value)
{
    return "[SETTINGS]\nName = " + value + "\n";
}
} // namespace

// A missing accounts file counts as a first start and not as a failure: the load answers true,
// logs a warning and no error, and leaves it to the caller to create an account.
TEST_F(AccountTest, FirstStartHasNoAccounts)
{
    EXPECT_TRUE(accounts().loadAccounts());
    // The whole list is compared, so this must be the one warning logged. Lines from linesAt keep
    // their line break, while contains is given text without it.
    EXPECT_EQ(kernel.linesAt(LM_WARNING),
              std::vector<std::string>{"AccountManager::loadAccounts not exist accounts 'accounts.ini'\n"});
    EXPECT_TRUE(kernel.linesAt(LM_ERROR).empty());
    EXPECT_TRUE(accounts().getAccounts().empty());
    EXPECT_FALSE(accounts().hasCurrentAccount());
    EXPECT_EQ(accounts().getCurrentAccount(), nullptr);
    EXPECT_TRUE(listener.calls.empty());
    // Loading alone writes nothing; the file appears with a save.
    EXPECT_FALSE(fs::exists(user() / "accounts.ini"));
}

// Covers numbering, the order of creation calls, lookup by id and the order of ids in the saved
// file. Each creation makes its account current, so the previous one is unselected before the new
// one is announced.
TEST_F(AccountTest, CreatedAccountsAreNumberedAndTheNewestIsCurrent)
{
    AccountInterface* first = accounts().createAccount();
    AccountInterface* second = accounts().createAccount();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getName(), L"Player_1");
    EXPECT_EQ(second->getName(), L"Player_2");
    EXPECT_EQ(std::string(second->getFolder().c_str()), "Player_2");
    EXPECT_EQ(accounts().getAccountEnumerator(), 2u);
    EXPECT_EQ(accounts().getCurrentAccount(), second);
    // No settings are applied and no selection is announced at creation.
    EXPECT_EQ(listener.calls, (Calls{"create Player_1", "unselect Player_1", "create Player_2"}));
    EXPECT_TRUE(fs::is_directory(user() / "Player_1"));
    EXPECT_TRUE(fs::is_directory(user() / "Player_2"));
    EXPECT_EQ(accounts().getAccount(L"Player_1"), first);
    // An unknown id gives null and a log line, so callers have to check the pointer.
    EXPECT_EQ(accounts().getAccount(L"Player_3"), nullptr);
    EXPECT_TRUE(contains("AccountManager::getAccount account with ID 'Player_3' not found"));

    // Ids sort by their wide characters: "Player_10" before "Player_2".
    for (int index = 3; index <= 10; ++index)
    {
        // Ten accounts are needed to get an id with two digits, where order by characters and
        // order by number differ.
        ASSERT_NE(accounts().createAccount(), nullptr);
    }
    for (int index = 3; index <= 9; ++index)
    {
        // With 3 to 9 and then 1 deleted, Player_2 and Player_10 are left. Player_10 was created
        // last and stays current, so the file below names it as selected. The counter stays at 10
        // with two accounts left: it holds the last number given out, not the number of accounts.
        accounts().deleteAccount(L"Player_" + std::to_wstring(index));
    }
    accounts().deleteAccount(L"Player_1");
    ASSERT_TRUE(accounts().saveAccountsInfo());
    EXPECT_EQ(userFile("accounts.ini"), "[SETTINGS]\n"
                                        "SelectAccountID = Player_10\n"
                                        "AccountEnumerator = 10\n"
                                        "[ACCOUNTS]\n"
                                        "Account = Player_10\n"
                                        "Account = Player_2\n");
    // Saving the accounts file writes the accounts' own settings too, and an account without
    // settings still gets a file with its section header.
    EXPECT_EQ(userFile("Player_10/settings.ini"), "[SETTINGS]\n");
}

// A round trip through the files: three accounts, one changed setting, a selection and a default
// id are saved, then read by a restarted service.
TEST_F(AccountTest, TheAccountsFileReadsBackWithTheSameAccountCurrent)
{
    // The created account is already current when the listener is called, which is why
    // getCurrentAccount reaches it here. Adding the setting at this point means that it exists
    // before createAccount returns and changeSetting is called on the result.
    listener.onCreate = [this](const std::wstring&)
    { accounts().getCurrentAccount()->addSetting(str("Name"), L"nobody", nullptr); };
    accounts().createAccount();
    accounts().createAccount()->changeSetting(str("Name"), L"second");
    accounts().createAccount();
    // Player_3 is current after its creation. Selecting Player_2 makes the reload prove that the
    // select id was used, as the last loaded rule would give Player_3.
    accounts().selectAccount(L"Player_2");
    // The default need not name an account.
    accounts().setDefaultAccount(L"Player_7");
    ASSERT_TRUE(accounts().saveAccountsInfo());
    EXPECT_EQ(userFile("accounts.ini"), "[SETTINGS]\n"
                                        "DefaultAccountID = Player_7\n"
                                        "SelectAccountID = Player_2\n"
                                        "AccountEnumerator = 3\n"
                                        "[ACCOUNTS]\n"
                                        "Account = Player_1\n"
                                        "Account = Player_2\n"
                                        "Account = Player_3\n");
    EXPECT_EQ(userFile("Player_2/settings.ini"), settingsFile("second"));

    // From here on the state can come only from the files. The listener's record starts again as
    // well: the calls expected below are those of the load alone.
    restart();
    ASSERT_TRUE(accounts().loadAccounts());
    EXPECT_EQ(accounts().getAccounts().size(), 3u);
    EXPECT_EQ(accounts().getCurrentAccount()->getName(), L"Player_2");
    EXPECT_EQ(accounts().getCurrentAccount()->getSetting(str("Name")), L"second");
    // The default id is read back as text even though no account has it. The load still succeeds
    // because the select id is considered first.
    EXPECT_EQ(accounts().getDefaultAccountID(), L"Player_7");
    EXPECT_TRUE(accounts().hasDefaultAccountID());
    EXPECT_EQ(accounts().getAccountEnumerator(), 3u);
    // Every listed account is created (with no account current) and loaded, then the select id selected.
    EXPECT_EQ(listener.calls, (Calls{"create Player_1", "create Player_2", "create Player_3", "select Player_2"}));
}

// Runs one list of four accounts through the rules that choose the current account: the select id
// first, then the default id, then the last account that loaded. An id that is given but cannot be
// selected ends the choice with a failure and does not fall through to the next rule.
TEST_F(AccountTest, TheAccountSelectedAtLoadFollowsTheSelectDefaultAndLastLoadedRules)
{
    plant("Player_1/settings.ini", "[SETTINGS]\n");
    plant("Player_2/settings.ini", "[SETTINGS]\n");
    plant("Player_3/settings.ini", "[SETTINGS]\n");
    struct Case
    {
        // Put between the counter and the [ACCOUNTS] header, so text that is not empty has to end
        // with a line break or the header would join its last line.
        const char* settings;
        bool loads;
        const wchar_t* current; // null: none
        const char* line;
    };
    // The first row gives both ids and expects Player_1, so select wins over default. The third
    // gives neither: Player_4 is last in the list but does not load, which leaves Player_3 as the
    // last that did.
    const Case cases[] = {
        {"SelectAccountID = Player_1\nDefaultAccountID = Player_2\n", true, L"Player_1",
         "AccountManager::loadAccounts select account 'Player_1'"},
        {"DefaultAccountID = Player_2\n", true, L"Player_2", "AccountManager::loadAccounts set default account 'Player_2'"},
        {"", true, L"Player_3", "AccountManager::loadAccounts set valid account 'Player_3'"},
        // Player_4 has no settings and does not load; the others stay loaded.
        {"SelectAccountID = Player_4\n", false, nullptr, "AccountManager::loadAccounts invalid set select account 'Player_4'"},
        {"DefaultAccountID = Player_9\n", false, nullptr, "AccountManager::loadAccounts invalid set default account 'Player_9'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        plant("accounts.ini", std::string("[SETTINGS]\nAccountEnumerator = 4\n") + c.settings +
                                  "[ACCOUNTS]\nAccount = Player_1\nAccount = Player_2\nAccount = Player_3\n"
                                  "Account = Player_4\n");
        restart();
        // Cleared so that a line logged in an earlier case cannot satisfy the check for this one.
        kernel.logger().clear();
        // The answer tells whether an account could be selected, not whether every listed one
        // loaded: the first three cases are true although Player_4 fails in each of them.
        EXPECT_EQ(accounts().loadAccounts(), c.loads);
        EXPECT_TRUE(contains(c.line));
        EXPECT_EQ(accounts().getAccounts().size(), 3u);
        if (c.current == nullptr)
        {
            EXPECT_FALSE(accounts().hasCurrentAccount());
        }
        else
        {
            ASSERT_TRUE(accounts().hasCurrentAccount());
            EXPECT_EQ(accounts().getCurrentAccount()->getName(), c.current);
        }
    }

    // A list with no account that loads selects nothing.
    plant("accounts.ini", "[SETTINGS]\nAccountEnumerator = 0\n[ACCOUNTS]\n");
    restart();
    // An accounts file with an empty list fails, whereas a missing file is a successful first
    // start.
    EXPECT_FALSE(accounts().loadAccounts());
    EXPECT_TRUE(contains("AccountManager::loadAccounts invalid set any accounts"));
    EXPECT_FALSE(accounts().hasCurrentAccount());
    EXPECT_FALSE(accounts().selectDefaultAccount());
}

// Follows the notifications through selecting, selecting again, a failed selection and a deletion,
// and checks what a deletion removes and what it leaves.
TEST_F(AccountTest, SelectingAndDeletingTellTheListenerInOrder)
{
    accounts().createAccount();
    accounts().createAccount();
    // A file other than the settings, so the check after the deletion shows that the folder goes
    // with all its contents.
    plant("Player_2/save.bin", "saved");
    listener.calls.clear();

    EXPECT_TRUE(accounts().selectAccount(L"Player_1"));
    // Selecting the current account again applies and announces it again, without an unselect.
    EXPECT_TRUE(accounts().selectAccount(L"Player_1"));
    // An unknown id is refused before the current account is touched: the calls expected below
    // show no unselect for it.
    EXPECT_FALSE(accounts().selectAccount(L"Player_5"));
    EXPECT_TRUE(contains("AccountManager::selectAccount Can't select account 'Player_5'. There is no account "
                         "with such ID"));
    accounts().setDefaultAccount(L"Player_2");
    EXPECT_TRUE(accounts().selectDefaultAccount());
    EXPECT_EQ(listener.calls, (Calls{"unselect Player_2", "select Player_1", "select Player_1", "unselect Player_1",
                                     "select Player_2"}));

    listener.calls.clear();
    // Deleting the current account unselects it first, then announces the deletion. No other
    // account is selected in its place, although Player_1 is still there.
    accounts().deleteAccount(L"Player_2");
    EXPECT_EQ(listener.calls, (Calls{"unselect Player_2", "delete Player_2"}));
    EXPECT_FALSE(accounts().hasCurrentAccount());
    EXPECT_FALSE(fs::exists(user() / "Player_2"));
    EXPECT_TRUE(fs::is_directory(user() / "Player_1"));
    EXPECT_EQ(accounts().getAccounts().size(), 1u);
    // The default id stays, and the accounts file is not written.
    EXPECT_EQ(accounts().getDefaultAccountID(), L"Player_2");
    EXPECT_FALSE(fs::exists(user() / "accounts.ini"));
    // The default id now names a deleted account, so selecting by it fails and leaves no account
    // current.
    EXPECT_FALSE(accounts().selectDefaultAccount());
    EXPECT_TRUE(contains("AccountManager::selectDefaultAccount invalid select account Player_2"));

    accounts().deleteAccount(L"Player_2");
    EXPECT_TRUE(contains("AccountManager::deleteAccount Can't delete account 'Player_2'. There is no account "
                         "with such ID"));
}

// Finalisation has to remember the selected id before it unselects, or the file would be written
// without it and the next start would choose by another rule.
TEST_F(AccountTest, FinalizeUnselectsButSavesTheCurrentAccountAsSelected)
{
    accounts().createAccount();
    accounts().createAccount();
    // Player_1 is chosen because it is not the newest: if the select id were lost, the reload at
    // the end would make Player_2 current and the test would fail.
    accounts().selectAccount(L"Player_1");
    listener.calls.clear();
    kernel.logger().clear();
    accounts().finalize();
    EXPECT_EQ(listener.calls, Calls{"unselect Player_1"});
    EXPECT_TRUE(contains("AccountManager::finalize save accounts"));
    EXPECT_EQ(userFile("accounts.ini"), "[SETTINGS]\n"
                                        "SelectAccountID = Player_1\n"
                                        "AccountEnumerator = 2\n"
                                        "[ACCOUNTS]\n"
                                        "Account = Player_1\n"
                                        "Account = Player_2\n");
    // The accounts are gone after finalize, so pointers returned earlier by createAccount or
    // getAccount must not be used any more.
    EXPECT_TRUE(accounts().getAccounts().empty());
    EXPECT_FALSE(accounts().hasCurrentAccount());

    restart();
    ASSERT_TRUE(accounts().loadAccounts());
    EXPECT_EQ(accounts().getCurrentAccount()->getName(), L"Player_1");
}

// Checks the quoting of values on the way out and its removal on the way in, using the default id
// since it may hold any text.
TEST_F(AccountTest, IdsThatNeedQuotesReadBack)
{
    // The default id is any text a script gives.
    const std::wstring ids[] = {L" leading blank", L"semi;colon", L"#hash", L"\"double\" quoted", L"it's", L"plain"};
    // One expected line for each id, in the same order. A leading blank, a semicolon, a hash or a
    // single quote puts the value in double quotes; a value that itself holds double quotes is put
    // in single quotes; plain text is written bare.
    const std::string lines[] = {"DefaultAccountID = \" leading blank\"\n", "DefaultAccountID = \"semi;colon\"\n",
                                 "DefaultAccountID = \"#hash\"\n", "DefaultAccountID = '\"double\" quoted'\n",
                                 "DefaultAccountID = \"it's\"\n", "DefaultAccountID = plain\n"};
    for (size_t index = 0; index != std::size(ids); ++index)
    {
        SCOPED_TRACE(index);
        restart();
        accounts().setDefaultAccount(ids[index]);
        ASSERT_TRUE(accounts().saveAccountsInfo());
        EXPECT_EQ(userFile("accounts.ini"),
                  "[SETTINGS]\n" + lines[index] + "AccountEnumerator = 0\n[ACCOUNTS]\n");
        restart();
        // The answer is not checked: the list is empty, so there is no account to select. The
        // default id is read all the same, and that is what counts here.
        accounts().loadAccounts();
        EXPECT_EQ(accounts().getDefaultAccountID(), ids[index]);
    }
}

// The writer keeps to the limits of the reader. A value or a file that could not be read back
// makes the save fail, and the file from the last good save stays as it was.
TEST_F(AccountTest, ASaveTheReaderCouldNotReadBackFailsAndKeepsTheOldFile)
{
    accounts().createAccount();
    ASSERT_TRUE(accounts().saveAccountsInfo());
    const std::string saved = userFile("accounts.ini");

    struct Case
    {
        std::wstring defaultID;
        const char* line;
    };
    // 256 characters is one over the limit. The line break would otherwise add an entry of its own
    // to the file. The third value is given its length, 4 + 1 + 6 = 11, because a string built
    // from the literal alone would end at the zero character.
    const Case cases[] = {
        {std::wstring(256, L'x'), "writeIniSetting key DefaultAccountID value size 256 max 255"},
        {L"first\nInjected = 1", "writeIniSetting key DefaultAccountID value with a line break"},
        {std::wstring(L"zero\0inside", 11), "writeIniSetting key DefaultAccountID value with a zero character"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        kernel.logger().clear();
        accounts().setDefaultAccount(c.defaultID);
        EXPECT_FALSE(accounts().saveAccountsInfo());
        EXPECT_TRUE(contains(c.line));
        EXPECT_TRUE(contains("AccountManager::saveAccountsInfo invalid write setting. Accounts 'accounts.ini' "
                             "settings not saved"));
        EXPECT_EQ(userFile("accounts.ini"), saved);
    }
    accounts().setDefaultAccount(L"");

    // 255 listed accounts (kept though none of them loads) and the counter fill the reader's 256 entries;
    // a default id more is one too many.
    std::string list = "[SETTINGS]\nAccountEnumerator = 255\n[ACCOUNTS]\n";
    // None of these ids has a folder with settings, so each fails to load and is kept as an
    // unloaded id. The file has 1 + 255 = 256 entries.
    for (int index = 1; index <= 255; ++index)
    {
        list += "Account = Lost_" + std::to_string(index) + "\n";
    }
    plant("accounts.ini", list);
    restart();
    EXPECT_FALSE(accounts().loadAccounts());
    EXPECT_EQ(accounts().getUnloadedAccounts().size(), 255u);
    // Exactly 256 entries are still accepted. No account is current, so no select id adds to the
    // count.
    ASSERT_TRUE(accounts().saveAccountsInfo());
    const std::string full = userFile("accounts.ini");
    // The default id makes it 2 + 255 = 257. Each value is fine by itself, so it is the count at
    // the end that refuses the file, with a different message from the cases above.
    accounts().setDefaultAccount(L"Lost_1");
    kernel.logger().clear();
    EXPECT_FALSE(accounts().saveAccountsInfo());
    EXPECT_TRUE(contains("AccountIniFile::save file 'accounts.ini' entries 257 over the ini reader's 256"));
    EXPECT_TRUE(contains("AccountManager::saveAccountsInfo can't open file for writing. Accounts 'accounts.ini' "
                         "settings not saved"));
    EXPECT_EQ(userFile("accounts.ini"), full);
}

// An account that fails to load is remembered by id and not dropped. Its files are left untouched
// and its entry survives later saves, so its progress is still there once the settings can be read
// again.
TEST_F(AccountTest, AnAccountWhoseSettingsCannotBeReadStaysListedWithItsFolder)
{
    plant("accounts.ini", TwoAccounts);
    plant("Player_1/settings.ini", "[SETTINGS]\nName = one\n");
    // A key before any section header is what makes the parser fail; the file itself exists and
    // can be opened.
    plant("Player_2/settings.ini", "Name = outside any section\n");
    plant("Player_2/progress.sav", "saved progress");

    // One unreadable account does not fail the load, since Player_1 is left to be selected.
    EXPECT_TRUE(accounts().loadAccounts());
    EXPECT_TRUE(contains("Account::load parsing Account 'Player_2' settings failed 'Player_2\\settings.ini'"));
    EXPECT_TRUE(contains("AccountManager::loadAccountsInfo invalid load account 'Player_2'"));
    EXPECT_EQ(accounts().getAccounts().size(), 1u);
    EXPECT_EQ(accounts().getCurrentAccount()->getName(), L"Player_1");
    EXPECT_EQ(accounts().getUnloadedAccounts(), std::set<std::wstring>{L"Player_2"});

    // Its id is not taken again, and the next save lists it where it was.
    accounts().setDefaultAccount(L"Player_1");
    ASSERT_TRUE(accounts().saveAccountsInfo());
    EXPECT_EQ(userFile("accounts.ini"), "[SETTINGS]\n"
                                        "DefaultAccountID = Player_1\n"
                                        "SelectAccountID = Player_1\n"
                                        "AccountEnumerator = 2\n"
                                        "[ACCOUNTS]\n"
                                        "Account = Player_1\n"
                                        "Account = Player_2\n");
    // Finalisation saves the settings of loaded accounts. Player_2 is not among them, so its
    // unreadable file is not replaced by an empty one.
    accounts().finalize();
    EXPECT_EQ(userFile("Player_2/settings.ini"), "Name = outside any section\n");
    EXPECT_EQ(userFile("Player_2/progress.sav"), "saved progress");
    EXPECT_TRUE(userFile("accounts.ini").find("Account = Player_2\n") != std::string::npos);
}

// A file that could not be read may still hold the players' list. The first save after such a load
// therefore renames it before writing a new one, under a name that is not yet in use.
TEST_F(AccountTest, AnUnreadableAccountsFileIsMovedAsideOnceAndNeverOverwritten)
{
    // Three ways to fail: bad structure, a missing required key, and a value of 300 characters
    // where the reader takes 255.
    const std::string broken[] = {
        "Account = Player_1\n",                                   // a key before any section
        "[SETTINGS]\n[ACCOUNTS]\nAccount = Player_1\n",          // no counter
        "[SETTINGS]\nAccountEnumerator = " + std::string(300, '1') + "\n", // a value over the reader's limit
    };
    for (const std::string& text : broken)
    {
        SCOPED_TRACE(text.substr(0, 20));
        // Folders and copies left by the previous text would change the results: an existing
        // Player_1 folder would push the new account to another number, and an existing second
        // copy would push the new copy to another name.
        fs::remove_all(user());
        fs::create_directories(user());
        plant("accounts.ini", text);
        // Takes the first name for a copy, so the service has to go on to the one ending in 2 and
        // leave this file alone.
        plant("accounts.ini.unreadable", "an earlier copy");
        restart();
        EXPECT_FALSE(accounts().loadAccounts());
        accounts().createAccount();
        kernel.logger().clear();
        ASSERT_TRUE(accounts().saveAccountsInfo());
        // The log was cleared after the load, so this one error comes from the save: that is when
        // the file is moved, not when reading it fails.
        EXPECT_EQ(kernel.linesAt(LM_ERROR),
                  std::vector<std::string>{"AccountManager::saveAccountsInfo accounts 'accounts.ini' could not be "
                                           "read and is kept as 'accounts.ini.unreadable.2'\n"});
        EXPECT_EQ(userFile("accounts.ini.unreadable.2"), text);
        EXPECT_EQ(userFile("accounts.ini.unreadable"), "an earlier copy");
        EXPECT_TRUE(userFile("accounts.ini").find("Account = Player_1\n") != std::string::npos);

        // Once: the new file is the service's own.
        ASSERT_TRUE(accounts().saveAccountsInfo());
        EXPECT_FALSE(fs::exists(user() / "accounts.ini.unreadable.3"));
    }
}

// Ids and file names become parts of paths, so both are checked before use. Names with either kind
// of slash, dot names, colons, control characters, empty names and names over 128 bytes are
// refused, and the tree of files is compared to show that nothing was touched.
TEST_F(AccountTest, NamesThatLeaveTheirFolderAreRefused)
{
    // Files beside the user folder and in a sibling account's folder.
    kernel.dir().write("outside/settings.ini", "[SETTINGS]\n");
    // The folder outside also has a valid settings file, so "../outside" would load as an account
    // if the name were not refused. Player_3 serves the same purpose for the ids that lead to a
    // sibling.
    kernel.dir().write("outside/save.bin", "outside save");
    kernel.dir().write("secret.bin", "secret");
    plant("Player_3/settings.ini", "[SETTINGS]\n");
    plant("Player_3/save.bin", "sibling save");
    const std::string ids[] = {"..", ".", "../outside", "..\\outside", "Player_1/../Player_3", "Player_3\\",
                               "C:\\outside", "a:b", "\x01control", std::string(129, 'p'), ""};
    std::string list = "[SETTINGS]\nAccountEnumerator = 1\n[ACCOUNTS]\n";
    for (const std::string& id : ids)
    {
        list += "Account = " + id + "\n";
    }
    list += "Account = Player_1\n";
    plant("accounts.ini", list);
    plant("Player_1/settings.ini", "[SETTINGS]\n");
    // Taken before the load, so that a folder or file created, moved or deleted by a refused name
    // shows up in the later comparisons.
    const std::vector<std::string> before = tree();

    // Player_1 comes last in the list and still loads, so a refused id is skipped and does not end
    // the reading.
    EXPECT_TRUE(accounts().loadAccounts());
    EXPECT_EQ(accounts().getAccounts().size(), 1u);
    // Refused ids are not kept as unloaded, unlike accounts whose settings could not be read.
    EXPECT_TRUE(accounts().getUnloadedAccounts().empty());
    EXPECT_TRUE(contains("AccountManager::newAccount_ invalid accountID '../outside' for a folder"));
    EXPECT_TRUE(contains("AccountManager::newAccount_ invalid accountID 'a:b' for a folder"));
    EXPECT_EQ(tree(), before);

    // Save-file names from scripts stay inside the account's own folder.
    Account& player = account(L"Player_1");
    const std::string names[] = {"..", ".", "../Player_3/save.bin", "..\\Player_3\\save.bin", "..\\..\\secret.bin",
                                 "sub/save.bin", "c:save.bin", "save\nbin", std::string(129, 's'), ""};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        kernel.logger().clear();
        TBlobject data;
        EXPECT_FALSE(player.loadBinaryFile(str(name), data));
        EXPECT_TRUE(contains("Account::loadBinaryFile: account Player_1 invalid file name"));
        EXPECT_FALSE(player.writeBinaryFile(str(name), blob("overwritten")));
        EXPECT_TRUE(contains("Account::writeBinaryFile: account Player_1 invalid file name"));
    }
    // No account has these ids, so the deletion must end before any folder is removed.
    accounts().deleteAccount(L"..");
    accounts().deleteAccount(L"../outside");
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(readFile(kernel.dir().path() / "outside/save.bin"), "outside save");
    EXPECT_EQ(userFile("Player_3/save.bin"), "sibling save");

    // A name of 128 bytes is a name.
    EXPECT_TRUE(player.writeBinaryFile(str(std::string(128, 's')), blob("fits")));
}

// Folders of players the accounts file no longer lists (it was lost, could not be read, or counts behind
// its own list) keep their settings and saves: a new account takes the next free number.
TEST_F(AccountTest, ANewAccountNeverTakesTheFolderOfAnotherPlayer)
{
    // The load may succeed or fail, but in each case the counter is behind the folders on disk, so
    // the number it would give next belongs to someone else.
    const struct
    {
        const char* name;
        // Null means that no accounts file is planted.
        const char* accounts;
        bool loads;
    } cases[] = {
        {"no accounts file", nullptr, true},
        {"an unreadable accounts file", "Account = Player_3\n", false},
        {"a counter behind the list", "[SETTINGS]\nAccountEnumerator = 0\n[ACCOUNTS]\nAccount = Player_3\n",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, the Player_4 folder made by one case would be taken in the next, and the
        // new account would become Player_5.
        fs::remove_all(user());
        fs::create_directories(user());
        plant("Player_1/settings.ini", settingsFile("first"));
        plant("Player_1/progress.sav", "first progress");
        plant("Player_2/settings.ini", settingsFile("second"));
        plant("Player_3/settings.ini", "[SETTINGS]\n");
        if (c.accounts != nullptr)
        {
            plant("accounts.ini", c.accounts);
        }
        restart();
        EXPECT_EQ(accounts().loadAccounts(), c.loads);
        listener.calls.clear();
        // Set after the load so that the setting is added to the new account and not to one that
        // is read from the list.
        listener.onCreate = [this](const std::wstring&)
        { accounts().getCurrentAccount()->addSetting(str("Name"), L"new", nullptr); };

        AccountInterface* made = accounts().createAccount();
        ASSERT_NE(made, nullptr);
        // The numbers 1, 2 and 3 are tried and passed over because their folders exist, so 4 is
        // the first free one. The counter moves on with them and ends at 4.
        EXPECT_EQ(made->getName(), L"Player_4");
        EXPECT_EQ(accounts().getAccountEnumerator(), 4u);
        EXPECT_TRUE(
            contains("AccountManager::createAccount account folder 'Player_1' is taken; the next number "
                     "is tried"));
        // Finalisation writes the new account's settings, which is the moment when a shared folder
        // would have lost the other player's values.
        accounts().finalize();
        listener.onCreate = nullptr;
        EXPECT_EQ(userFile("Player_1/settings.ini"), settingsFile("first"));
        EXPECT_EQ(userFile("Player_1/progress.sav"), "first progress");
        EXPECT_EQ(userFile("Player_2/settings.ini"), settingsFile("second"));
        EXPECT_EQ(userFile("Player_4/settings.ini"), settingsFile("new"));
    }
}

// A save that fails for one account, or for the accounts file, still saves the settings of every other
// account, and answers false.
TEST_F(AccountTest, OneFailedSaveDoesNotKeepTheOtherAccountsFromBeingSaved)
{
    // Both cases use a value of 300 characters, over the reader's 255: once in the settings of
    // Player_1, once as the default id in the accounts file.
    const struct
    {
        const char* name;
        std::wstring firstValue;
        std::wstring defaultID;
        const char* line;
        // Whether the new value of Player_1 reaches its file. It does in the second case, where
        // the accounts file is what fails.
        bool firstSaved;
    } cases[] = {
        {"an account whose value the reader could not read back", std::wstring(300, L'n'), L"",
         "AccountManager::finalize invalid save account Player_1:Player_1", false},
        {"an accounts file the reader could not read back", L"changed", std::wstring(300, L'x'),
         "AccountManager::saveAccountsInfo invalid write setting. Accounts 'accounts.ini' settings not saved",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove_all(user());
        fs::create_directories(user());
        restart();
        listener.onCreate = [this](const std::wstring&)
        { accounts().getCurrentAccount()->addSetting(str("Name"), L"nobody", nullptr); };
        accounts().createAccount();
        accounts().createAccount();
        listener.onCreate = nullptr;
        // Gives each file a good earlier state, so the checks below can tell a kept file from a
        // rewritten one.
        ASSERT_TRUE(accounts().saveAccountsInfo());
        const std::string list = userFile("accounts.ini");

        // Player_1 is changed as well as Player_2, so the failure meets an account with something
        // to save and the one after it must still be reached.
        account(L"Player_1").changeSetting(str("Name"), c.firstValue);
        account(L"Player_2").changeSetting(str("Name"), L"second");
        accounts().setDefaultAccount(c.defaultID);
        kernel.logger().clear();
        EXPECT_FALSE(accounts().saveAccountsInfo());
        EXPECT_TRUE(contains(c.line));
        EXPECT_EQ(userFile("Player_2/settings.ini"), settingsFile("second"));
        // A failed save leaves the previous settings, "nobody", and not an empty or half written
        // file.
        EXPECT_EQ(userFile("Player_1/settings.ini"), settingsFile(c.firstSaved ? "changed" : "nobody"));
        // In the first case the list has not changed since the good save, so the text is the same
        // whether or not it is written again. In the second it shows that the refused default id
        // left the old file in place.
        EXPECT_EQ(userFile("accounts.ini"), list);
    }
}
