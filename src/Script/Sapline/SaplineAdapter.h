#pragma once

// Adapters: small counted objects that make one engine member, function or operation callable from
// scripts, and the module-function tables that turn function and functor adapters into script functions.

#include "Kernel/Core/IntrusivePtr.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/Sapline/SaplineScope.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Sapline
{
// The interpreter's rich-comparison codes.
enum SaplineOperatorCompare
{
    POC_Less = 0,
    POC_LessEqual = 1,
    POC_Equal = 2,
    POC_NotEqual = 3,
    POC_Greater = 4,
    POC_GreaterEqual = 5
};

class adapter_interface : public Tolvex::intrusive_ptr_base
{
public:
    void destroy() override { delete this; }
    virtual ~adapter_interface() = default;
};

using adapter_interface_ptr = Tolvex::intrusive_ptr<adapter_interface>;

class method_adapter_interface : public adapter_interface
{
public:
    // New script object, or null with an error raised. `kwds` may be null; keywords are ignored.
    virtual PyObject* call(void* impl, const class_type_scope_ptr& scope, PyObject* args, PyObject* kwds) = 0;
    // The same call over the interpreter's argument vector (no keywords). By default the arguments are
    // put in a tuple for `call`; adapters that convert straight from the vector override it.
    virtual PyObject* call_vector(void* impl, const class_type_scope_ptr& scope, PyObject* const* args,
                                  size_t count);
};

// A method whose body is a member function of a holder object (a script-method holder) that can be taken
// away, after which every call fails without reaching it.
class holder_method_adapter_interface : public method_adapter_interface
{
public:
    virtual const void* get_holder() const = 0;
    virtual void detach_holder() = 0;
};

class member_adapter_interface : public adapter_interface
{
public:
    virtual PyObject* get(void* impl, const class_type_scope_ptr& scope) = 0;
    virtual bool set(void* impl, PyObject* value, const class_type_scope_ptr& scope) = 0;
};

class repr_adapter_interface : public adapter_interface
{
public:
    virtual PyObject* repr(PyObject* instance, void* impl, const class_type_scope_ptr& scope) = 0;
};

class hash_adapter_interface : public adapter_interface
{
public:
    virtual long hash(PyObject* instance, void* impl, const class_type_scope_ptr& scope) = 0;
};

class compare_adapter_interface : public adapter_interface
{
public:
    // False when the comparison is not implemented.
    virtual bool compare(PyObject* instance, void* impl, const class_type_scope_ptr& scope, PyObject* other,
                         SaplineOperatorCompare op, bool& result) = 0;
};

class convert_adapter_interface : public adapter_interface
{
public:
    virtual bool convert(PyObject* object, void* out) = 0;
};

class functor_adapter_interface : public adapter_interface
{
public:
    virtual size_t arity() const = 0;
    virtual const char* name() const = 0;
    virtual PyObject* call(PyObject* args, PyObject* kwds) = 0;
    // The same call over the interpreter's argument vector; by default through a tuple and `call`.
    virtual PyObject* call_vector(PyObject* const* args, size_t count);
};

class function_adapter_interface : public adapter_interface
{
public:
    virtual size_t arity() const = 0;
    virtual const char* name() const = 0;
    virtual PyObject* call(PyObject* args, PyObject* kwds) = 0;
};

class constructor_adapter_interface : public adapter_interface
{
public:
    explicit constructor_adapter_interface(size_t arity) : m_arity(arity) {}

    virtual void* construct(PyObject* instance, PyObject* args, const char* class_name) = 0;

    size_t arity() const { return m_arity; }
    // True for a tuple of exactly the constructor's count; another size is printed and refused.
    bool valid(PyObject* args) const;

protected:
    size_t m_arity;
};

using method_adapter_interface_ptr = Tolvex::intrusive_ptr<method_adapter_interface>;
using member_adapter_interface_ptr = Tolvex::intrusive_ptr<member_adapter_interface>;
using functor_adapter_interface_ptr = Tolvex::intrusive_ptr<functor_adapter_interface>;
using function_adapter_interface_ptr = Tolvex::intrusive_ptr<function_adapter_interface>;
using constructor_adapter_interface_ptr = Tolvex::intrusive_ptr<constructor_adapter_interface>;

// Module functions. Each table has room for 255 records while the interpreter runs; the next request
// throws. The layer's finalisation gives every record back.
void def_functor_adapter(const functor_adapter_interface_ptr& adapter, PyObject* module);
PyObject* create_function_adapter(const function_adapter_interface_ptr& adapter, bool native);
void def_function_adapter(const function_adapter_interface_ptr& adapter, bool native, PyObject* module);
// The records of each table in use, refused requests included (what the next request would take).
size_t get_functor_record_count();
size_t get_function_record_count();

// Scalar converters: each extract answers false, raising nothing, for an object of none of the kinds it
// accepts.
bool extract_bool(PyObject* object, bool& value);
bool extract_int(PyObject* object, int32_t& value);
bool extract_unsigned_int(PyObject* object, uint32_t& value);
bool extract_unsigned_long(PyObject* object, unsigned long& value);
bool extract_long(PyObject* object, int64_t& value);
bool extract_unsigned_long_long(PyObject* object, uint64_t& value);
bool extract_float(PyObject* object, float& value);
bool extract_double(PyObject* object, double& value);
bool extract_char_ptr(PyObject* object, const char*& value);
bool extract_object(PyObject* object, PyObject*& value);

// Texts: names and narrow strings accept `str` (UTF-8) and `bytes`; wide strings accept `str`.
bool extract_text(PyObject* object, const char*& text, size_t& size);
bool extract_string(PyObject* object, std::string& value);
bool extract_wstring(PyObject* object, std::wstring& value);

PyObject* ptr_bool(bool value);
PyObject* ptr_int(int32_t value);
PyObject* ptr_unsigned_int(uint32_t value);
PyObject* ptr_unsigned_long(unsigned long value);
PyObject* ptr_long(int64_t value);
PyObject* ptr_unsigned_long_long(uint64_t value);
PyObject* ptr_float(float value);
PyObject* ptr_double(double value);
PyObject* ptr_char_ptr(const char* value);
PyObject* ptr_object(PyObject* value);
// Narrow and wide results are `str`.
PyObject* ptr_string(const std::string& value);
PyObject* ptr_wstring(const std::wstring& value);

// The texts of a dispatched call (see SaplineDispatch.h).
enum class call_kind
{
    method,
    function,
    proxy,
    // A method whose body is a member function of a script-method holder.
    proxy_method,
};

// Raises the count message of the call kind; `given` and `expected` as the script sees them.
void error_call_count(call_kind kind, const char* name, size_t given, size_t expected);
// Raises the failure message of the call kind (after printing the more precise error still pending).
void error_call_failed(call_kind kind, const char* name);
// Raises "extract invalid %s:%s not cast to %s" for a scalar value (its text, its type's text, the wanted
// type's name) and leaves it pending.
void error_extract_scalar(PyObject* object, const char* type_name);
// The same for a scalar parameter, then throws.
[[noreturn]] void throw_extract_scalar(PyObject* object, const char* type_name);
} // namespace Sapline
