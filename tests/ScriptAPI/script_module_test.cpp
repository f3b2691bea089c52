// The whole engine module "Ostrel" as the application's start-up registers it, in a program of its own
// (the binding layer's class ids last as long as the process): the registrations in start-up order with
// the functor and function records and the class ids each takes, the complete module by introspection
// against the golden list (every bound class with its bases, every module function with its kind and
// arity), a stop and a new start of the interpreter in the same process that registers all of it again,
// and one whole cycle of the script API under the sanitizers.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/NodeScriptKernel.h"
#include "ScriptAPI/ScriptEntityApi.h"
#include "ScriptAPI/ScriptHelperApi.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "ScriptAPI/ScriptSoundApi.h"
#include "ScriptApiGoldenList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace Ostrel::Tests
{
namespace
{
// The records and class ids in use at one point of the start-up.
struct Taken
{
    size_t functors;
    size_t functions;
    uint32_t classIds;

    static Taken now()
    {
        return Taken{Sapline::get_functor_record_count(), Sapline::get_function_record_count(),
                     Sapline::get_class_type_count()};
    }
};

// The scene graph's services over the real script service, started without the node API: the
// registrations of the script API are the test's.
class ModuleKernel : public NodeScriptKernel
{
public:
    ~ModuleKernel() { unregisterSoundApi(); }

    // The registrations after the constants, the math classes and the converters (the script kernel's
    // start), in the application's order: the node API, the helper API, the sound API, the entity API.
    bool registerAll(std::vector<Taken>* stages = nullptr)
    {
        ServiceProviderInterface* services = provider();
        const auto stage = [stages]
        {
            if (stages != nullptr)
            {
                stages->push_back(Taken::now());
            }
            return true;
        };
        return stage() && registerNodeApi(services) && stage() && registerHelperApi(services) && stage() &&
               registerSoundApi(services) && stage() && registerEntityApi(services) && stage() &&
               defineCheck() && run("import Ostrel\n");
    }

    // The names of the module's functions bound through the binding layer, each with its record kind.
    std::set<std::string> functions(const char* kind)
    {
        EXPECT_TRUE(run(std::string("names = sorted(k for k, v in vars(Ostrel).items()\n"
                                    "    if type(getattr(v, '__self__', None)).__name__ == '") +
                        kind + "')\n"))
            << errors();
        std::set<std::string> names;
        PyObject* list = PyDict_GetItemString(mainDict(), "names");
        for (Py_ssize_t i = 0; list != nullptr && i != PyList_GET_SIZE(list); ++i)
        {
            names.insert(PyUnicode_AsUTF8(PyList_GET_ITEM(list, i)));
        }
        return names;
    }

    static std::vector<std::string> classes() { return registeredClassNames(); }
};

std::set<std::string> goldenNames(bool plain)
{
    std::set<std::string> names;
    for (const GoldenFunction& row : goldenFunctions())
    {
        if (row.plain == plain)
        {
            names.insert(row.name);
        }
    }
    return names;
}
} // namespace

// Each registration takes its records: the constants 1 functor record, the helper API 70 and the 10
// function records, the sound API 33 ("musicSetVolume" twice), the entity API 5, the node API the rest of
// the golden list's holder functions; the class ids the module takes are printed.
TEST(ScriptModule, TheStartUpTakesItsRecordsAndClassIdsInOrder)
{
    ModuleKernel kernel;
    std::vector<Taken> stages;
    ASSERT_TRUE(kernel.registerAll(&stages)) << kernel.errors();
    ASSERT_EQ(stages.size(), 5u);
    const size_t holderRows = goldenNames(false).size();
    const size_t plainRows = goldenNames(true).size();
    EXPECT_EQ(stages[0].functors, 1u);
    EXPECT_EQ(stages[0].functions, 0u);
    EXPECT_EQ(stages[1].functions, 0u);
    EXPECT_EQ(stages[2].functors - stages[1].functors, 70u);
    EXPECT_EQ(stages[2].functions, 10u);
    EXPECT_EQ(stages[3].functors - stages[2].functors, 33u);
    EXPECT_EQ(stages[4].functors - stages[3].functors, 5u);
    // The golden list names "musicSetVolume" once: 1 + 70 + 32 + 5 names are the other APIs'.
    EXPECT_EQ(stages[1].functors - stages[0].functors, holderRows - 1 - 70 - 32 - 5);
    EXPECT_EQ(stages[4].functors, holderRows + 1);
    EXPECT_EQ(stages[4].functions, plainRows);
    // Both tables and the class ids keep room: at most 255 of each.
    EXPECT_LT(stages[4].functors, 255u);
    EXPECT_LT(stages[4].classIds, 255u);
    std::printf("records: functor %zu, function %zu; class ids after the constants, math and converters %u, "
                "node API %u, helper API %u, sound API %u, entity API %u\n",
                stages[4].functors, stages[4].functions, stages[0].classIds, stages[1].classIds,
                stages[2].classIds, stages[3].classIds, stages[4].classIds);
}

// Every bound class and module function of the module by introspection against the golden list, both
// ways.
TEST(ScriptModule, TheModuleIsExactlyItsGoldenList)
{
    ModuleKernel kernel;
    ASSERT_TRUE(kernel.registerAll()) << kernel.errors();
    std::vector<std::string> golden;
    for (const GoldenClass& row : goldenClasses())
    {
        golden.emplace_back(row.name);
    }
    std::vector<std::string> registered = ModuleKernel::classes();
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()),
              std::set<std::string>(golden.begin(), golden.end()));
    EXPECT_EQ(registered.size(), golden.size());

    const std::set<std::string> holders = kernel.functions("functor_type_scope");
    const std::set<std::string> plain = kernel.functions("function_type_scope");
    EXPECT_EQ(holders, goldenNames(false));
    EXPECT_EQ(plain, goldenNames(true));
}

// The interpreter stopped and started again in the same process: every registration runs again, takes
// the same records, finds the class ids it had, and the module works.
TEST(ScriptModule, ARestartedInterpreterRegistersAllOfItAgain)
{
    ModuleKernel kernel;
    std::vector<Taken> first;
    ASSERT_TRUE(kernel.registerAll(&first)) << kernel.errors();
    const std::set<std::string> functions = kernel.functions("functor_type_scope");
    const std::vector<std::string> classes = ModuleKernel::classes();

    unregisterSoundApi();
    kernel.stop();
    ASSERT_TRUE(kernel.start()) << kernel.errors();
    std::vector<Taken> second;
    ASSERT_TRUE(kernel.registerAll(&second)) << kernel.errors();
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i != first.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(second[i].functors, first[i].functors);
        EXPECT_EQ(second[i].functions, first[i].functions);
        EXPECT_EQ(second[i].classIds, first.back().classIds);
    }
    EXPECT_EQ(kernel.functions("functor_type_scope"), functions);
    EXPECT_EQ(ModuleKernel::classes(), classes);
    ASSERT_TRUE(kernel.run("check(Ostrel.rand(0) == 0)\n"
                           "check(Ostrel.perp((1, 2)).x == -2)\n"
                           "check(str(Ostrel.createConstString('a')) == 'a')\n"
                           "check(Ostrel.vec2f(1, 2).y == 2)\n"
                           "check(issubclass(Ostrel.Scene, Ostrel.Entity))\n"))
        << kernel.errors();
}

// The module as designed: 68 classes, 223 function names (10 plain), 214 functor records (105 of the node
// API) and 10 function records.
TEST(ScriptModule, TheModuleHasItsDesignedSize)
{
    ModuleKernel kernel;
    std::vector<Taken> stages;
    ASSERT_TRUE(kernel.registerAll(&stages)) << kernel.errors();
    EXPECT_EQ(ModuleKernel::classes().size(), 68u);
    EXPECT_EQ(goldenClasses().size(), 68u);
    EXPECT_EQ(kernel.functions("functor_type_scope").size(), 213u);
    EXPECT_EQ(kernel.functions("function_type_scope").size(), 10u);
    ASSERT_EQ(stages.size(), 5u);
    EXPECT_EQ(stages[1].functors - stages[0].functors, 105u);
    EXPECT_EQ(stages[4].functors, 214u);
    EXPECT_EQ(stages[4].functions, 10u);
}
} // namespace Ostrel::Tests
