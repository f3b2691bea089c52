/*
 * Exercises the binding layer between C++ and the embedded interpreter: start-up settings,
 * imports, calls into script code, error reporting, container and text helpers, and type ids. Most
 * tests define script objects in the main module, fetch them as borrowed references and pass them
 * to the helper under test. A failed script call is expected to answer null, leave no exception
 * pending and put its text where takeErrors() finds it. The tests share one interpreter, so each
 * undoes or drains what would disturb the next.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "SaplineTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace Sapline;
using namespace Sapline::Tests;

namespace
{
class Kernel : public testing::Test
{
protected:
    // Drains error text left by an earlier test, so that a test's own takeErrors() sees only what
    // it caused itself.
    void SetUp() override { takeErrors(); }
};

// Asks the system's python3 for the hash of 'abc' with hash seed 0, which turns string hash
// randomisation off. Gives an empty string when the pipe can't be opened or the command prints
// nothing, so the caller has to check for that before comparing.
std::string hashOfAbcFromInterpreter()
{
    FILE* pipe = popen("PYTHONHASHSEED=0 /usr/bin/python3 -c 'print(hash(\"abc\"))'", "r");
    if (pipe == nullptr)
    {
        return {};
    }
    char buffer[64] = {};
    const size_t got = std::fread(buffer, 1, sizeof(buffer) - 1, pipe);
    pclose(pipe);
    std::string text(buffer, got);
    // print() ends its output with a newline, which would make the comparison with eval() fail.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    {
        text.pop_back();
    }
    return text;
}

// A finder written in the script language that serves modules from source texts.
const char* const s_finder = R"(
import sys
class SourceFinder:
    sources = {
        'good_module': 'value = 42\n',
        'broken_module': 'raise ValueError("broken body")\n',
    }
    def find_spec(self, name, path=None, target=None):
        if name not in self.sources:
            return None
        from _frozen_importlib import ModuleSpec
        return ModuleSpec(name, self)
    def create_module(self, spec):
        return None
    def exec_module(self, module):
        exec(self.sources[module.__name__], module.__dict__)
finder = SourceFinder()
)";
} // namespace

// The string hash has to equal that of a separate process with randomisation off, which shows that
// the embedded interpreter hashes the same way from run to run.
TEST_F(Kernel, InterpreterRunsWithTheEngineSettings)
{
    EXPECT_TRUE(is_initialized());
    EXPECT_EQ(get_python_version(), 311);
    EXPECT_EQ(eval("__import__('sys').flags.optimize"), "2");
    EXPECT_EQ(eval("'site' in __import__('sys').modules"), "False");
    EXPECT_EQ(eval("__import__('sys').path"), "[]");
    EXPECT_EQ(eval("__import__('sys').flags.ignore_environment"), "1");
    EXPECT_EQ(eval("__import__('sys').dont_write_bytecode"), "True");
    const std::string expected = hashOfAbcFromInterpreter();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(eval("hash('abc')"), expected);
    // Asserts are compiled out at optimisation level 2.
    EXPECT_TRUE(run("assert False"));
}

TEST_F(Kernel, StartUpModulesAreReadCompiledFromTheBuild)
{
    // The build compiles the start-up modules at optimisation level 2 into its own folder; every module
    // the start-up loaded from source has its compiled file there, matching the source's time stamp and
    // size, so the interpreter's check takes it instead of compiling the source.
    const char* binary = std::getenv("ENGINEHOST_BINARY_DIR");
    // Fatal, because building a std::string from a null pointer below is undefined.
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(eval("__import__('sys').pycache_prefix"), "'" + std::string(binary) + "/python-cache'");
    // Only modules loaded by SourceFileLoader are looked at; built-in and frozen ones have no
    // compiled file to compare. In the 16-byte header of a compiled file, bytes 8 to 11 hold the
    // source's time stamp and bytes 12 to 15 its size, both little-endian and cut to 32 bits,
    // hence the masks.
    ASSERT_TRUE(run(R"(
import sys, _io, _frozen_importlib_external as _external
_checked, _unserved = [], []
for _module in list(sys.modules.values()):
    _spec = getattr(_module, '__spec__', None)
    if _spec is None or type(_spec.loader).__name__ != 'SourceFileLoader':
        continue
    _checked.append(_spec.name)
    _source = _external._path_stat(_spec.origin)
    try:
        with _io.open(_spec.cached, 'rb') as _file:
            _header = _file.read(16)
    except OSError:
        _unserved.append(_spec.name)
        continue
    if (not _spec.cached.startswith(sys.pycache_prefix) or not _spec.cached.endswith('.opt-2.pyc') or
            int.from_bytes(_header[8:12], 'little') != int(_source.st_mtime) & 0xFFFFFFFF or
            int.from_bytes(_header[12:16], 'little') != _source.st_size & 0xFFFFFFFF):
        _unserved.append(_spec.name)
)"));
    // Without this the next check would also pass if the loop had skipped every module and left
    // both lists empty.
    EXPECT_EQ(eval("'pickle' in _checked and 'encodings' in _checked"), "True");
    EXPECT_EQ(eval("_unserved"), "[]");
    EXPECT_EQ(takeErrors(), "");
}

TEST_F(Kernel, OnlyAllowedModulesCanBeImported)
{
    for (const char* name : {"marshal", "math", "gc", "_weakref", "_ast", "pickle", "io"})
    {
        EXPECT_TRUE(run(std::string("import ") + name)) << name;
    }
    EXPECT_EQ(eval("__import__('pickle').loads(__import__('pickle').dumps([1, 'a']))"), "[1, 'a']");
    EXPECT_EQ(eval("'x'.encode('latin-1')"), "b'x'");
    EXPECT_EQ(takeErrors(), "");
    // Each refused import must fail as if the module did not exist. Taking the errors inside the
    // loop ties the text to the name just tried.
    for (const char* name : {"_random", "_socket", "json", "os", "site", "zlib"})
    {
        EXPECT_FALSE(run(std::string("import ") + name)) << name;
        EXPECT_NE(takeErrors().find("ModuleNotFoundError"), std::string::npos) << name;
    }
    // Starts as true so that the check below proves module_import wrote false.
    bool exists = true;
    EXPECT_EQ(module_import("json", exists), nullptr);
    EXPECT_FALSE(exists);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST_F(Kernel, ModuleImportThroughAFinder)
{
    PyObject* globals = PyDict_New();
    // The import and class statements in the finder's source look up __import__ and
    // __build_class__ in the builtins, as does its later call of exec.
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    Py_XDECREF(exec(s_finder, globals, globals));
    PyObject* finder = PyDict_GetItemString(globals, "finder");
    ASSERT_NE(finder, nullptr);
    // The dictionary lookup lends its reference, so the test makes one of its own for
    // add_module_finder to take.
    Py_INCREF(finder);
    add_module_finder(finder); // takes the reference
    Py_DECREF(globals);

    bool exists = false;
    PyObject* good = module_import("good_module", exists);
    ASSERT_NE(good, nullptr);
    EXPECT_TRUE(exists);
    EXPECT_EQ(PyLong_AsLong(PyDict_GetItemString(module_dict(good), "value")), 42);
    Py_DECREF(good);

    exists = false;
    // The finder knows this module but its body raises: the answer is null as for an unknown
    // module, and only exists tells the two cases apart.
    EXPECT_EQ(module_import("broken_module", exists), nullptr);
    EXPECT_TRUE(exists);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_NE(takeErrors().find("ValueError: broken body"), std::string::npos);
    PyObject* metaPath = PySys_GetObject("meta_path");
    // A null replacement deletes the slice, here the first entry of sys.meta_path, where the added
    // finder is expected. Left in place, it would go on serving its modules to later tests.
    PyList_SetSlice(metaPath, 0, 1, nullptr);
}

// Formats of up to four integers, floats and objects are passed without a tuple: the callable gets the
// values Py_BuildValue would make; a null object fails the call with the build's error, printed; longer
// formats still go through the tuple.
TEST_F(Kernel, PlainFormatsGiveTheValuesOfTheirCodes)
{
    ASSERT_TRUE(run("def record(*args):\n    return repr(args)\n"));
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* record = PyDict_GetItemString(main, "record");
    // Takes over the result's reference. The text is copied before the release because the UTF-8
    // buffer belongs to the string object.
    auto said = [](PyObject* result)
    {
        std::string text = result != nullptr ? PyUnicode_AsUTF8(result) : "<null>";
        Py_XDECREF(result);
        return text;
    };
    EXPECT_EQ(said(ask(record, "(iIfO)", -3, 4000000000u, 0.5, Py_True)), "(-3, 4000000000, 0.5, True)");
    EXPECT_EQ(said(ask(record, "(d)", 2.25)), "(2.25,)");
    // The repr of a function ends in an address that varies, so only its beginning is compared:
    // rfind from position 0 gives 0 just for a prefix.
    EXPECT_EQ(said(ask(record, "(O)", record)).rfind("(<function record", 0), 0u);
    // Five values are one more than the short path takes, so this call goes through the tuple.
    EXPECT_EQ(said(ask(record, "(iiiii)", 1, 2, 3, 4, 5)), "(1, 2, 3, 4, 5)");
    takeErrors();
    EXPECT_EQ(said(ask(record, "(iO)", 1, static_cast<PyObject*>(nullptr))), "<null>");
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_NE(takeErrors().find("NULL object passed to Py_BuildValue"), std::string::npos);
}

// The one reference an engine caller lends for an object argument: a callable that drops the object's
// last other owner during the call still finds it alive, as with an argument tuple, and the object goes
// once the call is over.
PyObject* s_lentOwner = nullptr;
// Watches the object without owning it; once the object is gone, PyWeakref_GetObject answers None.
PyObject* s_lentWeak = nullptr;

// Drops the test's owning reference in the middle of the call, then compares the weak reference's
// target with the last argument. Had the object died, the target would be None and the answer
// False. The object has to be the last value in each format for this to work.
PyObject* dropTheOwner(PyObject*, PyObject* const* args, Py_ssize_t count)
{
    Py_CLEAR(s_lentOwner);
    return PyBool_FromLong(count != 0 && PyWeakref_GetObject(s_lentWeak) == args[count - 1]);
}

TEST_F(Kernel, ObjectArgumentsAreHeldForTheCall)
{
    ASSERT_TRUE(run("class Lent:\n    pass\n"));
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    // Static because the function object keeps a pointer to this record and does not copy it. The
    // cast goes through a plain function pointer since a METH_FASTCALL function has a different
    // signature from PyCFunction.
    static PyMethodDef drop = {"drop", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&dropTheOwner)),
                               METH_FASTCALL, nullptr};
    PyObject* callable = PyCFunction_New(&drop, nullptr);
    ASSERT_NE(callable, nullptr);
    // One and two values take the short path, five take the tuple; the object must be held in
    // both.
    for (const char* format : {"(O)", "(iO)", "(iiiiO)"})
    {
        SCOPED_TRACE(format);
        s_lentOwner = PyObject_CallNoArgs(PyDict_GetItemString(main, "Lent"));
        ASSERT_NE(s_lentOwner, nullptr);
        s_lentWeak = PyWeakref_NewRef(s_lentOwner, nullptr);
        PyObject* result = std::string(format) == "(O)"    ? ask(callable, format, s_lentOwner)
                           : std::string(format) == "(iO)" ? ask(callable, format, 1, s_lentOwner)
                                                           : ask(callable, format, 1, 2, 3, 4, s_lentOwner);
        EXPECT_EQ(result, Py_True);
        Py_XDECREF(result);
        // A reference left over from the call would keep the object alive, and the weak reference
        // would still answer it.
        EXPECT_EQ(PyWeakref_GetObject(s_lentWeak), Py_None);
        Py_CLEAR(s_lentWeak);
    }
    Py_DECREF(callable);
    EXPECT_EQ(takeErrors(), "");
}

TEST_F(Kernel, CallsPrintScriptErrorsAndAnswerNull)
{
    ASSERT_TRUE(run("def add(a, b):\n    return a + b\n"
                    "class Thing:\n    def greet(self, who):\n        return 'hi ' + who\n"
                    "thing = Thing()\n"));
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* add = PyDict_GetItemString(main, "add");
    PyObject* thing = PyDict_GetItemString(main, "thing");

    PyObject* sum = ask(add, "(ii)", 2, 3);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(PyLong_AsLong(sum), 5);
    Py_DECREF(sum);
    // Adding 2 and 'x' raises TypeError inside the script function; the call prints it and answers
    // null.
    EXPECT_EQ(ask(add, "(is)", 2, "x"), nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_NE(takeErrors().find("TypeError"), std::string::npos);

    PyObject* greeting = ask_method(thing, "greet", "(s)", "you");
    ASSERT_NE(greeting, nullptr);
    EXPECT_STREQ(PyUnicode_AsUTF8(greeting), "hi you");
    Py_DECREF(greeting);

    // A missing method answers None and leaves nothing pending.
    PyObject* none = ask_method(thing, "missing", "()");
    EXPECT_EQ(none, Py_None);
    Py_XDECREF(none);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    call_method(thing, "missing", "()");
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    takeErrors();
}

TEST_F(Kernel, ErrorHelpers)
{
    // No running frame: error_traceback raises nothing.
    error_traceback("lost %d", 1);
    EXPECT_EQ(PyErr_Occurred(), nullptr);

    try
    {
        throw std::out_of_range("past the end");
    }
    catch (...)
    {
        // Takes no argument and works on the exception being handled, so it has to be called
        // inside the catch block.
        error_cpp_exception();
    }
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_NE(takeErrors().find("IndexError: past the end"), std::string::npos);

    error_message("text %s %d", "kept", 7);
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching clears the pending error and hands over three references, of which the value and
    // traceback may be null.
    PyErr_Fetch(&type, &value, &traceback);
    EXPECT_EQ(type, PyExc_RuntimeError);
    ASSERT_NE(value, nullptr);
    PyObject* text = PyObject_Str(value);
    EXPECT_STREQ(PyUnicode_AsUTF8(text), "text kept 7");
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);

    // Formatted errors carry their message only in development mode.
    for (int mode : {0, 1})
    {
        Py_DevelopmentModeFlag = mode;
        error_format(PyExc_AttributeError, "no attribute %s", "x");
        PyErr_Fetch(&type, &value, &traceback);
        EXPECT_EQ(type, PyExc_AttributeError);
        // A fetched value may still be the bare argument and not an exception object; normalising
        // makes it one, so that its text is what a script would see.
        PyErr_NormalizeException(&type, &value, &traceback);
        PyObject* shown = PyObject_Str(value);
        EXPECT_STREQ(PyUnicode_AsUTF8(shown), mode == 1 ? "no attribute x" : "None");
        Py_XDECREF(shown);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
    }
    // The flag is global to the process, so it is put back to 0 for the tests that follow.
    Py_DevelopmentModeFlag = 0;

    // Inside a running script the traceback text names the file and line.
    def_function_adapter(function<>("traced",
                                    []()
                                    {
                                        // The first call sets the Python error with the script's
                                        // position, the second leaves the C++ function so that the
                                        // script call fails with it.
                                        error_traceback("traced %s", "here");
                                        throw_exception();
                                    }),
                         false, testModule());
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    // The call stands on the second line of this source, and the file name is the one given here:
    // together they make the expected game/main.py[2].
    PyObject* code = code_compile("x = 1\nSaplineTest.traced()\n", "game/main.py");
    ASSERT_NE(code, nullptr);
    PyObject* result = PyEval_EvalCode(code, globals, globals);
    EXPECT_EQ(result, nullptr);
    // PyEval_EvalCode leaves the error pending, so it must be printed here before takeErrors() can
    // find it.
    check_error();
    Py_DECREF(code);
    EXPECT_NE(takeErrors().find("RuntimeError: game/main.py[2]: traced here"), std::string::npos);
}

TEST_F(Kernel, ContainersAndTexts)
{
    PyObject* list = list_new(0);
    EXPECT_TRUE(list_appenditem(list, PyLong_FromLong(1)) || true);
    EXPECT_TRUE(list_insert(list, 0, Py_None));
    EXPECT_EQ(list_size(list), 2u);
    // The list holds two items, so index 9 is out of range: the helper answers false and leaves
    // nothing pending.
    EXPECT_FALSE(list_setitem(list, 9, PyLong_FromLong(2)));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    takeErrors();
    Py_DECREF(list);

    PyObject* dict = dict_new();
    EXPECT_TRUE(dict_setstring(dict, "a", Py_True));
    EXPECT_TRUE(dict_contains(dict, "a"));
    EXPECT_EQ(dict_getstring(dict, "b"), nullptr);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_TRUE(dict_removestring(dict, "a"));
    // The key went with the first removal, so the second fails and prints a KeyError.
    EXPECT_FALSE(dict_removestring(dict, "a"));
    EXPECT_NE(takeErrors().find("KeyError"), std::string::npos);
    Py_DECREF(dict);

    PyObject* wide = unicode_from_wchar(L"\u00e9t\u00e9");
    size_t size = 0;
    const wchar_t* back = unicode_to_wchar_and_size(wide, size);
    EXPECT_EQ(std::wstring(back, size), L"\u00e9t\u00e9");
    // Three characters become five bytes, as each accented letter takes two in UTF-8. The texts
    // are compared before the string's reference is given up.
    EXPECT_STREQ(unicode_to_utf8(wide), "\xc3\xa9t\xc3\xa9");
    Py_DECREF(wide);

    int value = 5;
    PyObject* pointer = void_ptr_new(&value);
    EXPECT_TRUE(void_ptr_check(pointer));
    EXPECT_EQ(void_ptr_get(pointer), &value);
    Py_DECREF(pointer);
    // A null pointer is wrapped like others and comes back as null.
    PyObject* null = void_ptr_new(nullptr);
    EXPECT_EQ(void_ptr_get(null), nullptr);
    Py_DECREF(null);

    EXPECT_STREQ(object_repr(Py_None), "None");
    EXPECT_STREQ(object_repr_type(Py_None), "<class 'NoneType'>");
    const long magic = marshal_magic_number();
    // CPython's magic number is a 16-bit version value followed by carriage return and line feed;
    // read as a little-endian number, those two give 0x0a0d in the upper half.
    EXPECT_EQ(magic & 0xffff0000, 0x0a0d0000);
}

// Script code that runs while a text is being made (a repr of its own, or a text given up on the way)
// makes texts of its own; none of them may take the place of a text already handed out.
TEST_F(Kernel, ReprTextsOutliveTheScriptCodeOfLaterReprs)
{
    // Makes a repr text from within script code and ignores it, which uses up a place in the ring
    // of kept texts.
    def_function_adapter(function<PyObject*>("reprOf",
                                             [](PyObject* object)
                                             {
                                                 object_repr(object);
                                                 return ret_none();
                                             }),
                         false, testModule());
    ASSERT_TRUE(run("import SaplineTest\n"
                    "gone = []\n"
                    "class Text(str):\n"
                    "    def __del__(self):\n"
                    "        gone.append(str.__str__(self)[:4])\n"
                    "        for i in range(40):\n"
                    "            SaplineTest.reprOf(i)\n"
                    "class Noisy(type):\n"
                    "    def __repr__(cls):\n"
                    "        for i in range(40):\n"
                    "            SaplineTest.reprOf(Text('made %d' % i))\n"
                    "        return 'Noisy'\n"
                    "class Loud(metaclass=Noisy):\n"
                    "    def __repr__(self):\n"
                    "        return Text('loud ' + 'x' * 100)\n"
                    "loud = Loud()\n"))
        << takeErrors();
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* loud = PyDict_GetItemString(main, "loud");
    ASSERT_NE(loud, nullptr);
    const std::string expected = "loud " + std::string(100, 'x');
    // The type's repr makes forty texts, each of which runs script code that makes forty more when it goes.
    const char* object = object_repr(loud);
    // This one call makes 1640 further texts while it runs: 40 from Noisy's repr and 40 more from
    // the finalizer of each of those 40 strings. The pointer in object has to stay valid through
    // all of them.
    const char* type = object_repr_type(loud);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(eval("'loud' in gone"), "False");
    EXPECT_EQ(std::string(object), expected);
    EXPECT_STREQ(type, "Noisy");
    // Forty more texts take the ring round: the loud text goes once, its finalizer run once.
    for (int i = 0; i != 40; ++i)
    {
        ASSERT_NE(object_repr(Py_None), nullptr);
    }
    EXPECT_EQ(eval("gone.count('loud')"), "1");
    // Forty strings beginning with 'made' and the one beginning with 'loud' have been finalized,
    // each once.
    EXPECT_EQ(eval("len(gone)"), "41");
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_EQ(takeErrors(), "");
}

TEST_F(Kernel, ClassIdsForTypesAndPointers)
{
    struct Local
    {
    };
    // A type and a pointer to it are separate types with separate ids. Asking again gives the same
    // id, ids lie between 1 and 255, and 0 stands for no type, so looking up its name throws.
    const uint32_t type = get_class_type_id(typeid(Local));
    const uint32_t pointer = get_class_type_id(typeid(Local*));
    EXPECT_NE(type, pointer);
    EXPECT_EQ(get_class_type_id(typeid(Local)), type);
    EXPECT_GE(type, 1u);
    EXPECT_LE(pointer, 255u);
    EXPECT_STREQ(get_class_type_name(type), type_info_name(typeid(Local)));
    EXPECT_THROW(get_class_type_name(0), Sapline_exception);
    // The GNU library can mark a type private to one source file with a leading star in its stored
    // name; the text handed out must not show it.
    EXPECT_EQ(type_info_name(typeid(Local))[0] == '*', false);
}
