#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptTestKernel.h"

#include "Kernel/Files/ArchiveService.h"
#include "Kernel/Files/FileService.h"
#include "Script/Sapline/Sapline.h"
#include "Script/ScriptEntity.h"
#include "ScriptAPI/ScriptConstsApi.h"
#include "ScriptAPI/ScriptMathApi.h"
#include "ScriptAPI/ScriptValueConverters.h"

#include <new>

namespace Ostrel
{
int Entity::s_alive = 0;

Entity::~Entity()
{
    --s_alive;
}

void Entity::onCreate()
{
    ++created;
    if (embed != nullptr && PyObject_HasAttrString(embed, "onCreate"))
    {
        Sapline::call_method(embed, "onCreate", "()");
    }
}

void Entity::releaseEmbed()
{
    PyObject* object = embed;
    embed = nullptr;
    // The script object may own this entity: nothing of it is touched after the release.
    Py_XDECREF(object);
}

void setupScriptEntity(Entity* entity, ServiceProviderInterface* provider, PyObject* embed,
                       const Tolvex::const_string& type, const Tolvex::const_string& prototype)
{
    entity->provider = provider;
    entity->embed = embed;
    entity->type = type;
    entity->prototype = prototype;
    entity->onCreate();
}
} // namespace Ostrel

namespace Ostrel::Tests
{
namespace
{
using Tolvex::const_string;

void* newEntity_(const Sapline::class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    ++Entity::s_alive;
    return new Entity();
}

void destroyEntity_(const Sapline::class_type_scope_ptr&, void* impl)
{
    delete static_cast<Entity*>(impl);
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}
} // namespace

void registerEntityClass(ServiceProviderInterface* provider)
{
    Sapline::class_type_scope_ptr scope = Sapline::create_class_type_scope(
        Sapline::class_id<Entity>(), "Entity", nullptr, provider, &newEntity_, &destroyEntity_, false);
    Sapline::initialize_class_type_scope(scope);
    Sapline::registration_type_cast(Sapline::class_id<Entity*>(),
                                    Sapline::type_cast_ptr(new Sapline::extract_class_type_ptr<Entity>()));
}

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
    m_running = true;
    // The script API's registrations, in the application's order.
    if (!registerConstsApi(provider()) || !registerMathApi(provider()) ||
        !registerValueConverters(provider()))
    {
        return false;
    }
    try
    {
        registerEntityClass(provider());
    }
    catch (const Sapline::Sapline_exception&)
    {
        Sapline::check_error();
        return false;
    }
    return true;
}

void ScriptTestKernel::stop()
{
    if (m_running)
    {
        m_running = false;
        unregisterConstsApi();
        m_script->finalize();
    }
}

bool ScriptTestKernel::mountDir(const std::string& name, const std::string& relative)
{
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
    m_dir.write("make.py", "import os, sys\nos.chdir(sys.argv[1])\n" + code);
    return runCommand("/usr/bin/python3 -W ignore " + quoted((m_dir.path() / "make.py").string()) + " " +
                      quoted(m_dir.str())) == 0;
}

PyObject* ScriptTestKernel::mainDict() const
{
    return PyModule_GetDict(PyImport_AddModule("__main__"));
}

bool ScriptTestKernel::run(const std::string& code) const
{
    PyObject* result = Sapline::exec(code.c_str(), mainDict(), mainDict());
    Py_XDECREF(result);
    return result != nullptr;
}

bool ScriptTestKernel::defineCheck() const
{
    return run("def check(condition, what=None):\n"
               "    if not condition:\n"
               "        raise AssertionError(what)\n");
}

std::string ScriptTestKernel::eval(const std::string& expression) const
{
    PyObject* result = PyRun_String(expression.c_str(), Py_eval_input, mainDict(), mainDict());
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

std::vector<std::string> ScriptTestKernel::linesAt(int level) const
{
    std::vector<std::string> texts;
    for (const LogLine& line : const_cast<ScriptTestKernel*>(this)->logger().lines())
    {
        if (line.level == level)
        {
            texts.push_back(line.text);
        }
    }
    return texts;
}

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
