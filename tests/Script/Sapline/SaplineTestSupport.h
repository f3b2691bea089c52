#pragma once

// Test support for the binding layer: the interpreter started once per test program, a module for the
// test classes, script code run in `__main__`, the error log captured, and a small method adapter built
// on the layer's dispatch steps.

#include "Script/Sapline/Sapline.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Sapline::Tests
{
// Runs script code in `__main__`; answers false (and keeps the printed error in the log) on failure.
bool run(const std::string& code);
// Evaluates an expression in `__main__` and answers its repr ("<error>" on failure).
std::string eval(const std::string& expression);
// Everything printed to the interpreter's error output since the last call.
std::string takeErrors();
// Points sys.stderr at a capture (again, after a restart).
void captureErrors();
// The module that receives the test classes ("SaplineTest"), made the current module.
PyObject* testModule();

// Starts the interpreter for the whole test program and stops it at the end.
class InterpreterEnvironment : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

// A method adapter over any callable taking the engine object as C* followed by Args.
template <class C, class... Args> class lambda_method_adapter : public method_adapter_interface
{
public:
    template <class F> lambda_method_adapter(const char* name, F body) : m_name(name), m_body(std::move(body))
    {
    }

    PyObject* call(void* impl, const class_type_scope_ptr& scope, PyObject* args, PyObject*) override
    {
        C* self = meta_cast_to<C>(impl, scope);
        if (self == nullptr)
        {
            error_call_failed(call_kind::method, m_name);
            return nullptr;
        }
        return dispatch_call<Args...>(call_kind::method, m_name, args,
                                      [&](auto&&... values) { return m_body(self, values...); });
    }

private:
    const char* m_name;
    std::function<PyObject*(C*, const Args&...)> m_body;
};

// Wraps a result-typed body into the adapter's script-object body.
template <class C, class... Args, class F>
Tolvex::intrusive_ptr<method_adapter_interface> method(const char* name, F body)
{
    auto wrapped = [body](C* self, const Args&... values) -> PyObject*
    {
        using R = decltype(body(self, values...));
        if constexpr (std::is_void_v<R>)
        {
            body(self, values...);
            return ret_none();
        }
        else
        {
            return ptr<detail::bare_t<R>>(body(self, values...));
        }
    };
    return Tolvex::intrusive_ptr<method_adapter_interface>(
        new lambda_method_adapter<C, Args...>(name, wrapped));
}

// A function or functor adapter over a callable of Args.
template <class Interface, class... Args> class lambda_function_adapter : public Interface
{
public:
    template <class F>
    lambda_function_adapter(const char* name, call_kind kind, F body)
        : m_name(name), m_kind(kind), m_body(std::move(body))
    {
    }
    size_t arity() const override { return sizeof...(Args); }
    const char* name() const override { return m_name; }
    PyObject* call(PyObject* args, PyObject*) override
    {
        return dispatch_call<Args...>(m_kind, m_name, args,
                                      [&](auto&&... values) { return m_body(values...); });
    }

private:
    const char* m_name;
    call_kind m_kind;
    std::function<PyObject*(const Args&...)> m_body;
};

template <class... Args, class F>
Tolvex::intrusive_ptr<function_adapter_interface> function(const char* name, F body)
{
    auto wrapped = [body](const Args&... values) -> PyObject*
    {
        using R = decltype(body(values...));
        if constexpr (std::is_void_v<R>)
        {
            body(values...);
            return ret_none();
        }
        else
        {
            return ptr<detail::bare_t<R>>(body(values...));
        }
    };
    return Tolvex::intrusive_ptr<function_adapter_interface>(
        new lambda_function_adapter<function_adapter_interface, Args...>(name, call_kind::function, wrapped));
}

template <class... Args, class F>
Tolvex::intrusive_ptr<functor_adapter_interface> functor(const char* name, F body)
{
    auto wrapped = [body](const Args&... values) -> PyObject*
    {
        using R = decltype(body(values...));
        if constexpr (std::is_void_v<R>)
        {
            body(values...);
            return ret_none();
        }
        else
        {
            return ptr<detail::bare_t<R>>(body(values...));
        }
    };
    return Tolvex::intrusive_ptr<functor_adapter_interface>(
        new lambda_function_adapter<functor_adapter_interface, Args...>(name, call_kind::method, wrapped));
}
} // namespace Sapline::Tests
