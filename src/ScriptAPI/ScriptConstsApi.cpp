#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptAPI/ScriptConstsApi.h"

#include "Kernel/Log/Logger.h"
#include "Script/ScriptServiceInterface.h"
#include "Kernel/Text/StringizeService.h"
#include "Script/Sapline/Sapline.h"

namespace Ostrel
{
namespace
{
// The engine's fixed names, each an attribute of "Consts" holding the name itself.
const char* const s_constNames[] = {"Main",
                                    "Scene",
                                    "Node",
                                    "Layer2D",
                                    "TextField",
                                    "Sprite",
                                    "ParticleEmitter",
                                    "HotSpot",
                                    "Movie",
                                    "Point",
                                    "Video",
                                    "Animation",
                                    "Window",
                                    "HotSpotImage",
                                    "WhitePixel",
                                    "AccountEnumerator",
                                    "DefaultAccountID",
                                    "SelectAccountID",
                                    "Account"};

ConstsScriptMethod* s_holder = nullptr;
// The module and the "Consts" object of the running registration (one reference on the object).
PyObject* s_module = nullptr;
PyObject* s_consts = nullptr;

// True while the interpreter that saw the registration still runs: stopping it empties the cast table.
bool registrationAlive_()
{
    if (!Sapline::is_initialized())
    {
        return false;
    }
    try
    {
        return Sapline::detail::find_cast<ConstsScriptMethod*>() != nullptr;
    }
    catch (const Sapline::Sapline_exception&)
    {
        // The holder's class never got an id, so it was never registered.
        Sapline::check_error();
        return false;
    }
}

// The module function keeps its adapter, and scripts may keep "Consts": neither may reach the holder
// once it is freed. The module's "Consts" becomes None.
void detachFromScripts_()
{
    Sapline::detach_functor_holder(s_module, "createConstString");
    if (s_consts != nullptr)
    {
        try
        {
            Sapline::unwrap(s_consts);
        }
        catch (const Sapline::Sapline_exception&)
        {
            Sapline::check_error();
        }
        Sapline::decref(s_consts);
        s_consts = nullptr;
    }
    Py_INCREF(Py_None);
    if (PyModule_AddObject(s_module, "Consts", Py_None) != 0)
    {
        Py_DECREF(Py_None);
        Sapline::check_error();
    }
}

void freeHolder_()
{
    delete s_holder;
    s_holder = nullptr;
    s_module = nullptr;
    s_consts = nullptr;
}

bool isText_(PyObject* object)
{
    return PyBytes_Check(object) || PyUnicode_Check(object);
}

// A ConstString object, or a text made into a const_string through the script service. False, raising
// nothing, for anything else.
bool toConstString_(PyObject* object, const_string& out, ScriptServiceInterface* script)
{
    void* impl = nullptr;
    if (Sapline::type_info_cast(object, Sapline::class_id<const_string>(), Sapline::class_id<const_string*>(),
                                &impl))
    {
        out = *static_cast<const const_string*>(impl);
        return true;
    }
    if (PyErr_Occurred() != nullptr)
    {
        // An emptied object: its error is the caller's to report.
        return false;
    }
    if (script == nullptr || !isText_(object))
    {
        return false;
    }
    return script->stringize(object, out);
}

bool convertConstString_(PyObject* object, void* out, void* user)
{
    if (!isText_(object))
    {
        return false;
    }
    auto* script = static_cast<ScriptServiceInterface*>(user);
    return script != nullptr && script->stringize(object, *static_cast<const_string*>(out));
}

PyObject* reprConstString_(PyObject*, const_string* value)
{
    return PyUnicode_DecodeUTF8(value->c_str(), static_cast<Py_ssize_t>(value->size()), "replace");
}

uint32_t hashConstString_(PyObject*, const_string* value)
{
    return value->hash();
}

ScriptServiceInterface* s_script = nullptr;

bool compareConstString_(PyObject*, const_string* self, PyObject* other, Sapline::SaplineOperatorCompare op,
                         bool& result)
{
    const_string value;
    if (!toConstString_(other, value, s_script))
    {
        // Equality with a value of another kind is an answer, so mixed dict keys and `in` work; an
        // ordering has none.
        if (op == Sapline::POC_Equal || op == Sapline::POC_NotEqual)
        {
            Sapline::check_error();
            result = op == Sapline::POC_NotEqual;
            return true;
        }
        Sapline::error_invalid_extract(other, Sapline::class_id<const_string>());
        Sapline::throw_exception();
    }
    const bool less = *self < value;
    const bool equal = *self == value;
    switch (op)
    {
    case Sapline::POC_Less:
        result = less;
        break;
    case Sapline::POC_LessEqual:
        result = less || equal;
        break;
    case Sapline::POC_Equal:
        result = equal;
        break;
    case Sapline::POC_NotEqual:
        result = !equal;
        break;
    case Sapline::POC_Greater:
        result = !less && !equal;
        break;
    case Sapline::POC_GreaterEqual:
        result = !less;
        break;
    }
    return true;
}

void* refuseNew_(const Sapline::class_type_scope_ptr&, PyObject*, PyObject*, PyObject*)
{
    Sapline::throw_exception();
}
} // namespace

PyObject* ConstsScriptMethod::createConstString(PyObject* object)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    const_string value;
    if (script == nullptr || !script->stringize(object, value))
    {
        return nullptr;
    }
    return Sapline::ptr(value);
}

bool registerConstsApi(ServiceProviderInterface* provider)
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(provider);
    s_script = script;
    const bool strings = Sapline::register_class(
        provider, "ConstString",
        [script]
        {
            Sapline::class_registrar<const_string>("ConstString", nullptr, &Sapline::construct_value,
                                                   &Sapline::destroy_value<const_string>, true, nullptr)
                // A script call of the class makes the empty string: the storage always holds a string.
                .def_init<>()
                .def_compare(&compareConstString_)
                .def_convert(&convertConstString_, script)
                .def_repr(&reprConstString_)
                .def_hash(&hashConstString_);
            Sapline::register_type_cast(new Sapline::extract_struct_type_ref<const_string>);
        });
    if (!strings)
    {
        return false;
    }
    unregisterConstsApi();
    s_holder = new ConstsScriptMethod(provider);
    s_module = Sapline::get_currentmodule();
    const bool holder = Sapline::register_class(
        provider, "ConstsScriptMethod",
        [provider]
        {
            Sapline::def_functor("createConstString", s_holder, &ConstsScriptMethod::createConstString,
                                 nullptr);
            Sapline::class_registrar<ConstsScriptMethod>("ConstsScriptMethod", nullptr, &refuseNew_,
                                                         &Sapline::destroy_nothing, false, nullptr);
            Sapline::register_type_cast(new Sapline::extract_class_type_ptr<ConstsScriptMethod>);
            PyObject* consts = Sapline::ptr(s_holder);
            s_consts = consts;
            Sapline::incref(consts);
            if (Sapline::module_addobject(s_module, "Consts", consts) != 0)
            {
                Sapline::decref(consts);
                Sapline::check_error();
                Sapline::throw_exception();
            }
            for (const char* name : s_constNames)
            {
                PyObject* value = Sapline::ptr(Helper::stringizeString(provider, name));
                const int failed = PyObject_SetAttrString(consts, name, value);
                Sapline::decref(value);
                if (failed != 0)
                {
                    Sapline::check_error();
                    Sapline::throw_exception();
                }
            }
        });
    if (!holder)
    {
        // Part of the chain may have run: nothing it made may keep the holder.
        detachFromScripts_();
        freeHolder_();
    }
    return holder;
}

void unregisterConstsApi()
{
    if (s_holder == nullptr)
    {
        return;
    }
    if (registrationAlive_())
    {
        detachFromScripts_();
    }
    // Otherwise the interpreter that held them stopped, and with it the module and its objects.
    freeHolder_();
}
} // namespace Ostrel
