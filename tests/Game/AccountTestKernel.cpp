/*
 * Sets up the constant table, then the "user" file group, and last the account service that
 * restart() builds on the same provider. Teardown destroys the account service first, while the
 * constants are still registered. A later restart() replaces only that service, so files and
 * constants carry over.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "AccountTestKernel.h"

#include <algorithm>

namespace Ostrel::Tests
{
AccountTest::AccountTest()
{
    createConsts(&consts);
    kernel.provider()->registerService("Consts", consts);
    consts->setServiceProvider(kernel.provider());
    consts->initialize();
    kernel.mountDir("user", "user");
    restart();
}

AccountTest::~AccountTest()
{
    destroyAccountManager(m_accounts);
    kernel.provider()->unregisterService("Consts");
    destroyConsts(consts);
}

AccountManager& AccountTest::restart()
{
    // Null only on the constructor's call.
    if (m_accounts != nullptr)
    {
        destroyAccountManager(m_accounts);
    }
    AccountServiceInterface* service = nullptr;
    createAccountManager(&service);
    m_accounts = static_cast<AccountManager*>(service);
    m_accounts->setServiceProvider(kernel.provider());
    m_accounts->initialize(str("accounts.ini"), &listener);
    // Drops calls recorded during initialization; onCreate and onCall stay set.
    listener.calls.clear();
    return *m_accounts;
}

std::vector<std::string> AccountTest::tree() const
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kernel.dir().path()))
    {
        found.push_back(std::filesystem::relative(entry.path(), kernel.dir().path()).string());
    }
    // Directory iteration order is unspecified, so comparisons need the sort.
    std::sort(found.begin(), found.end());
    return found;
}

// A missing name gives null without a Python exception.
PyObject* AccountTest::script(const char* name) const
{
    return PyDict_GetItemString(kernel.mainDict(), name);
}
} // namespace Ostrel::Tests
