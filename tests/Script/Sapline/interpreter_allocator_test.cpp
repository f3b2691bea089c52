/*
 * Checks that the interpreter's object memory is served by the engine's small block allocator. It
 * asks the object domain for one block directly, then has a script build half a million objects
 * and reads their effect from the allocator's printed report. The report has to be taken while the
 * script's list is still alive, so the list is dropped last.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Core/SmallBlockAllocator.h"
#include "SaplineTestSupport.h"

#include <cstdio>
#include <sstream>
#include <string>

using namespace Sapline;
using namespace Sapline::Tests;

TEST(InterpreterAllocator, ObjectMemoryComesFromTheSmallBlockAllocator)
{
    PyMemAllocatorEx current{};
    PyMem_GetAllocator(PYMEM_DOMAIN_OBJ, &current);
    void* block = current.malloc(current.ctx, 40);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Tolvex::allocator_block_class(block), 3u);
    current.free(current.ctx, block);

    // In CPython id() is the object's address, so the remainder by 16 tests alignment. The first
    // 20000 entries are tuples, so each tuple and its string are tested.
    ASSERT_TRUE(
        run("import gc\n"
            "objects = [(i, str(i), [i]) for i in range(250000)]\n"
            "objects += [{'k': i} for i in range(250000)]\n"
            "misaligned = sum(1 for o in objects[:20000] if id(o) % 16 or id(o[1] if isinstance(o, tuple) "
            "else o) % 16)\n"));
    EXPECT_EQ(eval("misaligned"), "0");
    EXPECT_EQ(eval("len(objects)"), "500000");

    testing::internal::CaptureStdout();
    Tolvex::allocator_report();
    const std::string report = testing::internal::GetCapturedStdout();
    // Classes holding tuples, strings, lists and dicts are in use.
    std::istringstream lines(report);
    std::string line;
    int classesInUse = 0;
    long long liveBlocks = 0;
    while (std::getline(lines, line))
    {
        int size = 0, pools = 0, live = 0, liveBytes = 0, poolBytes = 0;
        if (std::sscanf(line.c_str(), "block %d:%d %d alloc %d:%d", &size, &pools, &live, &liveBytes,
                        &poolBytes) == 5 &&
            live > 1000)
        {
            ++classesInUse;
            liveBlocks += live;
        }
    }
    EXPECT_GE(classesInUse, 3) << report;
    // Tuples, strings and lists make about 750000 blocks and the dicts 250000 more; integers above
    // 256 are objects of their own and carry the count past a million.
    EXPECT_GT(liveBlocks, 1000000) << report;
    ASSERT_TRUE(run("del objects\ngc.collect()"));
}
