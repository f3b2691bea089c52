// The golden list's module functions against the module as the start-up registers it (constants, the
// node API, the entity classes, the helper and sound functions): every function bound through the binding
// layer's adapters has its row (the rows' arities are checked by the golden list's own test).

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Nodes/EntityTestKernel.h"
#include "ScriptAPI/ScriptHelperApi.h"
#include "ScriptAPI/ScriptSoundApi.h"
#include "ScriptApiGoldenList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Ostrel::Tests
{
TEST(GoldenFunctions, EveryBoundFunctionOfTheModuleHasItsRow)
{
    EntityTestKernel kernel;
    ASSERT_TRUE(registerHelperApi(kernel.provider())) << kernel.errors();
    ASSERT_TRUE(registerSoundApi(kernel.provider())) << kernel.errors();
    ASSERT_TRUE(kernel.run("names = sorted(k for k, v in vars(Ostrel).items()\n"
                           "    if type(getattr(v, '__self__', None)).__name__ in\n"
                           "        ('functor_type_scope', 'function_type_scope'))\n"));
    std::set<std::string> registered;
    PyObject* list = PyDict_GetItemString(kernel.mainDict(), "names");
    ASSERT_NE(list, nullptr);
    for (Py_ssize_t i = 0; i != PyList_GET_SIZE(list); ++i)
    {
        registered.insert(PyUnicode_AsUTF8(PyList_GET_ITEM(list, i)));
    }
    std::set<std::string> rows;
    for (const GoldenFunction& row : goldenFunctions())
    {
        rows.insert(row.name);
    }
    for (const std::string& name : registered)
    {
        EXPECT_TRUE(rows.count(name) != 0) << "the function '" << name << "' is bound but has no row";
    }
    unregisterSoundApi();
}
} // namespace Ostrel::Tests
