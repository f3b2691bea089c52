#pragma once

// The kernel of the account tests: the script test kernel (file stack, archive and script services, a real
// interpreter) with the engine's constant table, the file group "user" on a folder "user" of its temporary
// folder, a listener that writes down every call, and the account service on top.

#include "Game/Account.h"
#include "Game/AccountManager.h"
#include "Script/ScriptTestKernel.h"
#include "Services/Consts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
// Writes each call as "<operation> <id>", e.g. "create Player_1".
class RecordingAccountListener final : public AccountServiceListener
{
public:
    void onCreateAccount(const std::wstring& id) override { record("create", id); }
    void onDeleteAccount(const std::wstring& id) override { record("delete", id); }
    void onSelectAccount(const std::wstring& id) override { record("select", id); }
    void onUnselectAccount(const std::wstring& id) override { record("unselect", id); }

    std::vector<std::string> calls;
    // Runs on every creation, as the game's handlers add their settings.
    std::function<void(const std::wstring&)> onCreate;
    // Runs on every call after it is written down, with the operation's name ("create", "delete", ...).
    std::function<void(const std::string&, const std::wstring&)> onCall;

private:
    void record(const char* operation, const std::wstring& id)
    {
        calls.push_back(std::string(operation) + " " + std::string(id.begin(), id.end()));
        if (onCreate && std::string(operation) == "create")
        {
            onCreate(id);
        }
        if (onCall)
        {
            onCall(operation, id);
        }
    }
};

class AccountTest : public ::testing::Test
{
protected:
    AccountTest();
    ~AccountTest() override;

    // A fresh account service on "accounts.ini" with the recording listener; the previous one is destroyed
    // without being finalized.
    AccountManager& restart();
    AccountManager& accounts() { return *m_accounts; }

    const_string str(const std::string& text) const { return kernel.str(text.c_str()); }
    std::filesystem::path user() const { return kernel.dir().path() / "user"; }
    std::string userFile(const std::string& relative) const { return readFile(user() / relative); }
    // Writes a file below the user folder.
    void plant(const std::string& relative, const std::string& content) const
    {
        kernel.dir().write("user/" + relative, content);
    }
    // Every file and folder below the temporary folder, relative to it, sorted.
    std::vector<std::string> tree() const;
    Account& account(const std::wstring& id) { return *static_cast<Account*>(m_accounts->getAccount(id)); }
    // A script object of `__main__` (borrowed).
    PyObject* script(const char* name) const;
    bool contains(const std::string& fragment) { return kernel.logger().contains(fragment); }
    size_t countAt(int level) const { return kernel.linesAt(level).size(); }

    ScriptTestKernel kernel;
    Consts* consts = nullptr;
    RecordingAccountListener listener;

private:
    AccountManager* m_accounts = nullptr;
};

// A byte vector of a text.
inline TBlobject blob(const std::string& text)
{
    return TBlobject(text.begin(), text.end());
}
} // namespace Ostrel::Tests
