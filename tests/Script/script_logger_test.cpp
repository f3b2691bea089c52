/*
 * Checks the way from a script's output to the log: `sys.stdout` and `sys.stderr` are objects of
 * the binding layer whose write() logs at warning and error level. It covers what write() accepts,
 * how the verbose level filters it, and what happens to the Python objects when the service stops
 * or a logger is deleted. The last test covers the holder that keeps a Python string as a shared
 * string. Where exact lines matter, a test notes the line count before acting and looks only at
 * what came later, because the kernel's start may have logged already.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptTestKernel.h"

#include "Script/ConstStringHolderPythonString.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptLogger.h"

#include <gtest/gtest.h>

using namespace Ostrel;
using namespace Ostrel::Tests;

namespace
{
// Copies the log lines from index `first` on: with 7 lines and first = 5 it gives the last 2. The
// index is limited to the line count, so a log that has become shorter gives an empty result and
// not a range beyond the end.
std::vector<LogLine> linesFrom(ScriptTestKernel& kernel, size_t first)
{
    std::vector<LogLine> lines = kernel.logger().lines();
    return std::vector<LogLine>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())),
                                lines.end());
}
} // namespace

// Python's print writes the text and the line end in separate calls, and each call becomes a log
// line.
TEST(ScriptLogger, PrintReachesTheLogAsTwoPiecesAtLevelOne)
{
    ScriptTestKernel kernel;
    const size_t first = kernel.logger().lines().size();
    ASSERT_TRUE(kernel.run("print('hello')"));
    std::vector<LogLine> lines = linesFrom(kernel, first);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LM_WARNING);
    EXPECT_EQ(lines[0].text, "hello");
    EXPECT_EQ(lines[1].level, LM_WARNING);
    EXPECT_EQ(lines[1].text, "\n");
}

TEST(ScriptLogger, UncaughtErrorTracebackReachesTheLogAtLevelZero)
{
    ScriptTestKernel kernel;
    const size_t first = kernel.logger().lines().size();
    EXPECT_FALSE(kernel.run("def inner():\n    return 1 // 0\ninner()\n"));
    std::string errors;
    // The traceback arrives in pieces, so they are joined before searching; one piece need not
    // hold a whole phrase.
    for (const LogLine& line : linesFrom(kernel, first))
    {
        EXPECT_EQ(line.level, LM_ERROR) << line.text;
        errors += line.text;
    }
    EXPECT_NE(errors.find("Traceback (most recent call last)"), std::string::npos) << errors;
    EXPECT_NE(errors.find("in inner"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ZeroDivisionError"), std::string::npos) << errors;
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST(ScriptLogger, WriteTakesTextAndIgnoresEverythingElse)
{
    ScriptTestKernel kernel;
    const size_t first = kernel.logger().lines().size();
    // Six calls give three lines: a missing argument, a number and None are dropped without an
    // error, even if text follows as the second argument. Further positional and keyword arguments
    // are ignored. Each call answers None, not a character count as Python's own files do.
    ASSERT_TRUE(
        kernel.run("import sys\n"
                   "results = [sys.stdout.write(), sys.stdout.write(5), sys.stdout.write(None, 'x'),\n"
                   "           sys.stdout.write('caf\\u00e9 \\u2603'), sys.stdout.write(b'raw\\x01'),\n"
                   "           sys.stderr.write('bad', 'ignored', end='k')]\n"));
    EXPECT_EQ(kernel.eval("results"), "[None, None, None, None, None, None]");
    std::vector<LogLine> lines = linesFrom(kernel, first);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, LM_WARNING);
    // Text is logged as UTF-8, here two bytes for the accented letter and three for the snowman,
    // while bytes go through unchanged.
    EXPECT_EQ(lines[0].text, "caf\xc3\xa9 \xe2\x98\x83");
    EXPECT_EQ(lines[1].text, std::string("raw\x01"));
    EXPECT_EQ(lines[2].level, LM_ERROR);
    EXPECT_EQ(lines[2].text, "bad");
}

TEST(ScriptLogger, SoftspaceFlushAndNoConstruction)
{
    ScriptTestKernel kernel;
    EXPECT_EQ(kernel.eval("__import__('sys').stdout.softspace"), "0");
    ASSERT_TRUE(kernel.run("import sys\nsys.stdout.softspace = 1\nsys.stderr.softspace = -4\n"));
    EXPECT_EQ(kernel.eval("(sys.stdout.softspace, sys.stderr.softspace)"), "(1, -4)");
    EXPECT_EQ(kernel.eval("(sys.stdout.flush(), sys.stderr.flush())"), "(None, None)");
    EXPECT_EQ(kernel.eval("(type(sys.stdout).__name__, type(sys.stderr).__name__)"),
              "('ScriptLogger', 'ErrorScriptLogger')");
    EXPECT_EQ(kernel.eval(
                  "(type(sys.stdout) is Ostrel.ScriptLogger, type(sys.stderr) is Ostrel.ErrorScriptLogger)"),
              "(True, True)");

    const size_t first = kernel.logger().lines().size();
    EXPECT_EQ(kernel.eval("type(sys.stdout)()"), "<error>");
    EXPECT_FALSE(kernel.run("sys.stdout.softspace = 'a'"));
    // The refused assignment leaves the earlier value in place.
    EXPECT_EQ(kernel.eval("sys.stdout.softspace"), "1");
    // Both failures went to the error log, nothing else was written.
    for (const LogLine& line : linesFrom(kernel, first))
    {
        EXPECT_EQ(line.level, LM_ERROR) << line.text;
    }
}

TEST(ScriptLogger, SwitchedOffLevelDropsTheText)
{
    ScriptTestKernel kernel;
    // Ordinary output is logged as a warning and so is dropped at this level, while errors still
    // pass.
    kernel.logService()->setVerboseLevel(LM_ERROR);
    const size_t first = kernel.logger().lines().size();
    ASSERT_TRUE(kernel.run("print('quiet')"));
    EXPECT_TRUE(linesFrom(kernel, first).empty());
    EXPECT_FALSE(kernel.run("raise KeyError('loud')"));
    EXPECT_NE(kernel.textAt(LM_ERROR).find("KeyError: 'loud'"), std::string::npos);
}

TEST(ScriptLogger, ShutdownLogsNothingWhileAScriptKeepsTheOutput)
{
    ScriptTestKernel kernel;
    // A script that keeps the output object past the service's finalisation.
    ASSERT_TRUE(kernel.run("import sys\nkept = sys.stdout\nprint('before', flush=True)\n"));
    // A borrowed reference, used only to check that `__main__` holds the output object while the
    // service stops.
    PyObject* kept = PyDict_GetItemString(kernel.mainDict(), "kept");
    ASSERT_NE(kept, nullptr);
    const size_t first = kernel.logger().lines().size();
    kernel.stop();
    EXPECT_FALSE(Sapline::is_initialized());
    for (const LogLine& line : linesFrom(kernel, first))
    {
        ADD_FAILURE() << "logged while stopping: " << line.level << " " << line.text;
    }
}

TEST(ScriptLogger, EmbeddedLoggerObjectIsEmptiedWhenTheLoggerGoes)
{
    ScriptTestKernel kernel;
    // Made on the heap so that it can be deleted while the script still holds its Python object.
    auto* logger = new ScriptLogger(kernel.provider());
    PyObject* object = logger->embed();
    ASSERT_NE(object, nullptr);
    PyDict_SetItemString(kernel.mainDict(), "extra", object);
    Py_DECREF(object);
    ASSERT_TRUE(kernel.run("extra.write('through the second logger')"));
    EXPECT_EQ(kernel.linesAt(LM_WARNING).back(), "through the second logger");
    // The Python object outlives the logger because `extra` still refers to it. It is cut off from
    // the C++ side, so the next write raises an error and does not touch freed memory.
    delete logger;
    EXPECT_FALSE(kernel.run("extra.write('after')"));
    EXPECT_NE(kernel.textAt(LM_ERROR).find("method_call: unbind object"), std::string::npos);
    // The service's own output object still works.
    ASSERT_TRUE(kernel.run("print('still here')"));
}

TEST(ConstStringHolderPythonString, RefusesWhatIsNoScriptString)
{
    ScriptTestKernel kernel;
    // Declared after the kernel and so destroyed before it, while the interpreter object is still
    // there.
    ConstStringHolderPythonString holder;
    EXPECT_FALSE(holder.setPythonString(nullptr));
    PyObject* number = PyLong_FromLong(5);
    EXPECT_FALSE(holder.setPythonString(number));
    EXPECT_EQ(holder.getPythonString(), nullptr);
    // These bytes are "a" and a lone surrogate. Python can hold such a string when told to, but it
    // has no valid UTF-8 form, so the holder refuses it and leaves no error pending.
    PyObject* surrogate = PyUnicode_DecodeUTF8("a\xed\xa0\x80", 4, "surrogatepass");
    ASSERT_NE(surrogate, nullptr);
    EXPECT_FALSE(holder.setPythonString(surrogate));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    PyObject* text = PyUnicode_FromString("abc");
    // The holder has to add exactly one reference of its own, which keeps the text alive after the
    // test drops its reference below.
    const Py_ssize_t before = Py_REFCNT(text);
    EXPECT_TRUE(holder.setPythonString(text));
    EXPECT_EQ(Py_REFCNT(text), before + 1);
    EXPECT_EQ(holder.getPythonString(), text);
    EXPECT_EQ(holder.size(), 3u);
    // The hash has to equal that of the same text from C++, or equal strings from the two sides
    // would not match in a lookup by hash.
    EXPECT_EQ(holder.hash(), Tolvex::const_string_holder::hashText("abc", 3));
    Py_DECREF(number);
    Py_DECREF(surrogate);
    Py_DECREF(text);
}
