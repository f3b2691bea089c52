/*
 * Builds a small engine around the script layer for tests: archive, file and script services,
 * registered with one provider and torn down in reverse. Scripts and packs are prepared under the
 * kernel's own directory by running an external Python, then mounted through the file service.
 * Code run inside the embedded interpreter shares the dictionary of __main__, so names set by one
 * run are there for later runs and evaluations. Those calls need a started interpreter, while
 * mounts and module paths can be set up before start().
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptTestKernel.h"

#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Files/FileService.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptEntityApi.h"
#include "ScriptAPI/ScriptHelperApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptNodeApi.h"
#include "ScriptAPI/ScriptValueConverters.h"

namespace Ostrel::Tests
{
namespace
{
using Tolvex::const_string;

// The text is not escaped, so it must hold no single quote. The result serves both as a shell word
// and as a Python literal.
std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}
} // namespace

// The file service gets its provider before it is initialized, with the archive service already
// registered there. Passing false for startNow leaves room to mount and add module paths before
// calling start().
ScriptTestKernel::ScriptTestKernel(bool startNow)
{
    createArchiveService(&m_archive);
    provider()->registerService("ArchiveService", m_archive);
    createFileEngine(&m_fileService);
    provider()->registerService("FileService", m_fileService);
    m_fileService->setServiceProvider(provider());
    m_fileService->initialize();
    ScriptServiceInterface* script = nullptr;
    createScriptEngine(&script);
    m_script = static_cast<ScriptEngine*>(script);
    provider()->registerService("ScriptService", m_script);
    if (startNow)
    {
        start();
    }
}

// Scripts stop while every service is still registered. Each service then leaves the provider
// before it is destroyed, so the provider never hands out a dead one.
ScriptTestKernel::~ScriptTestKernel()
{
    stop();
    provider()->unregisterService("ScriptService");
    destroyScriptEngine(m_script);
    provider()->unregisterService("FileService");
    destroyFileEngine(m_fileService);
    provider()->unregisterService("ArchiveService");
    destroyArchiveService(m_archive);
}

bool ScriptTestKernel::start()
{
    if (!m_script->initialize())
    {
        return false;
    }
    // Set before the registrations, so that stop() still cleans up when one of them fails. The &&
    // chain ends at the first failure.
    m_running = true;
    // The script API's registrations, in the application's order.
    return registerConstsApi(provider()) && registerMathApi(provider()) && registerValueConverters(provider());
}

void ScriptTestKernel::stop()
{
    // The flag makes a second stop do nothing, so a test may stop the kernel itself before the
    // destructor does. The API parts are unregistered before the engine is finalized.
    if (m_running)
    {
        m_running = false;
        unregisterConstsApi();
        unregisterEntityApi();
        unregisterNodeApi();
        unregisterHelperApi();
        m_script->finalize();
    }
}

bool ScriptTestKernel::mountDir(const std::string& name, const std::string& relative)
{
    // The directory is created first, so a test may mount it before writing any file there.
    std::filesystem::create_directories(m_dir.path() / relative);
    return m_fileService->mountFileSystem(str(name.c_str()), const_string::none(),
                                          folder(m_dir.path() / relative), str("dir"), false);
}

bool ScriptTestKernel::mountZip(const std::string& name, const std::string& relative)
{
    return m_fileService->mountFileSystem(str(name.c_str()), const_string::none(),
                                          str((m_dir.path() / relative).string().c_str()), str("zip"), false);
}

void ScriptTestKernel::addModulePath(const std::string& group, const std::vector<std::string>& paths)
{
    TVectorConstString values;
    for (const std::string& path : paths)
    {
        values.push_back(str(path.c_str()));
    }
    m_script->addModulePath(str(group.c_str()), values);
}

bool ScriptTestKernel::compile(const std::string& sources, const std::string& output) const
{
    const std::string tool = (sourceDir() / "tools" / "compile_scripts.py").string();
    return runCommand("/usr/bin/python3 " + quoted(tool) + " " + quoted((m_dir.path() / sources).string()) +
                      " " + quoted((m_dir.path() / output).string())) == 0;
}

// Both names are relative to the kernel's directory, because python() changes into it. Entries are
// named relative to the packed folder: packing "data" stores data/a/b.txt as a/b.txt. Sorting
// subfolders in place also steers os.walk, which keeps the entry order the same on each run.
bool ScriptTestKernel::zip(const std::string& folderName, const std::string& pack) const
{
    return python("import os, zipfile\n"
                  "root = " +
                  quoted(folderName) +
                  "\n"
                  "with zipfile.ZipFile(" +
                  quoted(pack) +
                  ", 'w', zipfile.ZIP_STORED) as pak:\n"
                  "    for folder, subfolders, files in os.walk(root):\n"
                  "        subfolders.sort()\n"
                  "        for name in sorted(files):\n"
                  "            path = os.path.join(folder, name)\n"
                  "            pak.write(path, os.path.relpath(path, root))\n");
}

bool ScriptTestKernel::python(const std::string& code) const
{
    // Each call overwrites make.py. The two lines put in front move the process into the directory
    // passed as its first argument.
    m_dir.write("make.py", "import os, sys\nos.chdir(sys.argv[1])\n" + code);
    return runCommand("/usr/bin/python3 -W ignore " + quoted((m_dir.path() / "make.py").string()) + " " +
                      quoted(m_dir.str())) == 0;
}

// The dictionary is a borrowed reference; callers must not release it.
PyObject* ScriptTestKernel::mainDict() const
{
    return PyModule_GetDict(PyImport_AddModule("__main__"));
}

bool runScript(const std::string& code)
{
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* result = Sapline::exec(code.c_str(), main, main);
    Py_XDECREF(result);
    // Only the pointer is compared here; the object may already be gone.
    return result != nullptr;
}

bool defineScriptCheck()
{
    return runScript("def check(condition, what=None):\n"
                     "    if not condition:\n"
                     "        raise AssertionError(what)\n");
}

// Answers the repr, not the str: the expression 'a' + 'b' gives 'ab' with its quotes. A failed
// expression has its error handled by check_error() and gives "<error>".
std::string evalScript(const std::string& expression)
{
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* result = PyRun_String(expression.c_str(), Py_eval_input, main, main);
    if (result == nullptr)
    {
        Sapline::check_error();
        return "<error>";
    }
    const char* text = Sapline::object_repr(result);
    std::string value = text != nullptr ? text : "<error>";
    Py_DECREF(result);
    return value;
}

bool ScriptTestKernel::run(const std::string& code) const
{
    return runScript(code);
}

bool ScriptTestKernel::defineCheck() const
{
    return defineScriptCheck();
}

std::string ScriptTestKernel::eval(const std::string& expression) const
{
    return evalScript(expression);
}

std::vector<std::string> ScriptTestKernel::linesAt(int level) const
{
    std::vector<std::string> texts;
    for (const LogLine& line : const_cast<ScriptTestKernel*>(this)->logger().lines())
    {
        // The level must match exactly; lines of other levels, higher or lower, are left out.
        if (line.level == level)
        {
            texts.push_back(line.text);
        }
    }
    return texts;
}

// Lines are joined in log order with nothing put between them, so a search can match across two
// lines.
std::string ScriptTestKernel::textAt(int level) const
{
    std::string text;
    for (const std::string& line : linesAt(level))
    {
        text += line;
    }
    return text;
}
} // namespace Ostrel::Tests
