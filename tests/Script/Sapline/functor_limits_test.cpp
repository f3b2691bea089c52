#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "SaplineTestSupport.h"

#include <cstdio>
#include <string>

// Runs in a program of its own: it uses up the functor table.

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
struct Holder
{
    int value() { return 41; }
    int add(int a, int b) { return a + b; }
};

int s_adaptersFreed = 0;
class counted_adapter : public functor_proxy_adapter<Holder, int (Holder::*)()>
{
public:
    using functor_proxy_adapter::functor_proxy_adapter;
    ~counted_adapter() override { ++s_adaptersFreed; }
};
} // namespace

TEST(FunctorTable, The256thRegistrationIsRefusedAndAddsNothing)
{
    testModule();
    static Holder holder;
    static char names[256][16];
    for (int i = 0; i != 254; ++i)
    {
        std::snprintf(names[i], sizeof(names[i]), "f%d", i);
        def_functor(names[i], &holder, &Holder::add, nullptr);
    }
    // A replacement still takes a record of its own.
    def_functor("f0", &holder, &Holder::value, nullptr);
    EXPECT_EQ(eval("(SaplineTest.f0(), SaplineTest.f253(1, 2))"), "(41, 3)");

    EXPECT_THROW(def_functor("oneTooMany", &holder, &Holder::value, nullptr), Sapline_exception);
    EXPECT_EQ(eval("hasattr(SaplineTest, 'oneTooMany')"), "False");
    // Refused under a name the module holds: the function there stays.
    EXPECT_THROW(def_functor("f1", &holder, &Holder::value, nullptr), Sapline_exception);
    EXPECT_EQ(eval("SaplineTest.f1(2, 3)"), "5");

    // The refused adapter is destroyed.
    s_adaptersFreed = 0;
    EXPECT_THROW(
        def_functor_adapter(
            functor_adapter_interface_ptr(new counted_adapter(&holder, &Holder::value, "counted")), nullptr),
        Sapline_exception);
    EXPECT_EQ(s_adaptersFreed, 1);
    EXPECT_EQ(takeErrors(), "");
}
