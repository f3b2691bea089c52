/*
 * Works the shared allocator from two threads at once and looks for damage on both sides. The
 * second thread allocates, fills, checks and frees raw blocks without calling the interpreter,
 * while the main thread runs a script that makes and drops tuples and strings. An atomic flag ends
 * the second thread, and its error count is read after the join. The test starts the interpreter
 * itself and ends it last.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "Kernel/Core/SmallBlockAllocator.h"
#include "SaplineTestSupport.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace Sapline;
using namespace Sapline::Tests;

// The interpreter allocates on the main thread while a second thread (the streaming thread's decoder in
// the engine) uses the same allocator.
TEST(InterpreterAllocatorThreads, ScriptWorkloadWithASecondThread)
{
    ASSERT_TRUE(initialize(false, false));
    std::atomic<bool> stop{false};
    std::atomic<int> errors{0};
    std::thread streaming(
        [&]
        {
            std::vector<unsigned char*> held;
            size_t round = 0;
            while (!stop.load())
            {
                // Sizes stay within 1 to 3000: round 0 asks for 1 byte, round 1 for 38, round 82
                // for 35.
                const size_t size = 1 + (round * 37) % 3000;
                auto* p = static_cast<unsigned char*>(Tolvex::allocator_malloc(size));
                if (p == nullptr || reinterpret_cast<uintptr_t>(p) % 16 != 0)
                {
                    ++errors;
                    continue;
                }
                std::memset(p, 0x77, size);
                held.push_back(p);
                if (held.size() == 256)
                {
                    for (unsigned char* q : held)
                    {
                        if (q[0] != 0x77)
                        {
                            ++errors;
                        }
                        Tolvex::allocator_free(q);
                    }
                    held.clear();
                }
                ++round;
            }
            for (unsigned char* q : held)
            {
                Tolvex::allocator_free(q);
            }
        });
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* result = exec("total = 0\n"
                            "for n in range(20):\n"
                            "    chunk = [(i, str(i)) for i in range(20000)]\n"
                            "    total += len(chunk)\n",
                            globals, globals);
    // Not a fatal check: leaving the test here would destroy a thread that is still joinable,
    // which ends the program.
    EXPECT_NE(result, nullptr);
    Py_XDECREF(result);
    stop = true;
    streaming.join();
    EXPECT_EQ(eval("total"), "400000");
    EXPECT_EQ(errors.load(), 0);
    finalize();
}
