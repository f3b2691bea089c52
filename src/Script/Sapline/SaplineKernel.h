#pragma once

// The binding layer's kernel: interpreter start and stop, class ids, the type cast table and a flat set
// of free functions over the interpreter's native API. Main thread only. Failures are reported by false,
// null or -1 results; only the class-id functions and throw_exception throw.

#include "Kernel/Core/IntrusivePtr.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <typeinfo>

struct _object;
using PyObject = _object;
struct _typeobject;
using PyTypeObject = _typeobject;

// Process-wide development flag: 1 in development mode. Only then do the layer's formatted errors
// (Sapline::error_format) carry their message; the script service sets it before Sapline::initialize.
extern "C" int Py_DevelopmentModeFlag;

namespace Sapline
{
// The layer's exception: carries nothing; the error is already raised in the interpreter.
class Sapline_exception : public std::exception
{
public:
    const char* what() const noexcept override { return "Sapline_exception"; }
};

class type_cast;
class class_type_scope;

// Start and stop.
bool initialize(bool debug, bool install_signal_handlers);
void finalize();
bool is_initialized();
int get_python_version();
int set_stdout(PyObject* object);
int set_stderr(PyObject* object);
void set_syspath(PyObject* list);
void add_module_finder(PyObject* finder);
PyObject* get_builtins();
long marshal_magic_number();
PyObject* marshal_get_object(const char* data, size_t size);

// The modules a script may import besides those of the packs (and those the interpreter loaded for
// itself while starting).
const char* const* get_allowed_modules();

// Class ids and type casts.
bool initialize_class_type_ids();
uint32_t get_class_type_id(const std::type_info& info);
const char* get_class_type_name(uint32_t class_id);
// The class ids handed out in this process; they outlive a stop of the interpreter.
uint32_t get_class_type_count();
void finalize_class_type_ids();
bool initialize_type_casts();
void registration_type_cast(uint32_t class_id, const Tolvex::intrusive_ptr<type_cast>& cast);
type_cast* find_type_cast(uint32_t class_id);
void finalize_type_casts();

// Modules and code.
PyObject* module_import(const char* name, bool& exists);
PyObject* module_init(const char* name);
void module_fini(PyObject* module);
PyObject* module_dict(PyObject* module);
int module_addobject(PyObject* module, const char* name, PyObject* object);
PyObject* module_execcode(const char* name, PyObject* code);
bool code_check(PyObject* object);
PyObject* code_compile_file(const char* source, const char* file_name);
PyObject* code_compile(const char* source, const char* file_name);
PyObject* exec(const char* source, PyObject* globals, PyObject* locals);
void set_currentmodule(PyObject* module);
PyObject* get_currentmodule();

// Calls of script callables; each prints the pending error after the call.
PyObject* ask_native(PyObject* callable, PyObject* args);
PyObject* ask(PyObject* callable, const char* format, ...);
PyObject* ask_va(PyObject* callable, const char* format, va_list values);
PyObject* ask_method(PyObject* object, const char* method, const char* format, ...);
PyObject* ask_method_va(PyObject* object, const char* method, const char* format, va_list values);
void call_native(PyObject* callable, PyObject* args);
void call(PyObject* callable, const char* format, ...);
void call_va(PyObject* callable, const char* format, va_list values);
void call_method(PyObject* object, const char* method, const char* format, ...);
void call_method_va(PyObject* object, const char* method, const char* format, va_list values);

// References and constants.
void incref(PyObject* object);
void decref(PyObject* object);
size_t refcount(PyObject* object);
PyObject* ret_none();
PyObject* ret_true();
PyObject* ret_false();
PyObject* ret_bool(bool value);
PyObject* get_none();
PyObject* get_bool(bool value);
bool is_none(PyObject* object);
bool is_bool(PyObject* object);
bool is_true(PyObject* object);

// Attributes and types.
bool has_attr(PyObject* object, PyObject* name);
PyObject* get_attr(PyObject* object, PyObject* name);
bool set_attr(PyObject* object, PyObject* name, PyObject* value);
bool type_check(PyObject* object);
PyTypeObject* object_type(PyObject* object);
PyObject* object_dir(PyObject* object);
const char* object_repr(PyObject* object);
const char* object_repr_type(PyObject* object);

// Lists.
PyObject* list_new(size_t size);
bool list_check(PyObject* object);
size_t list_size(PyObject* list);
PyObject* list_getitem(PyObject* list, size_t index);
bool list_setitem(PyObject* list, size_t index, PyObject* item);
bool list_insert(PyObject* list, size_t index, PyObject* item);
bool list_appenditem(PyObject* list, PyObject* item);

// Dicts.
PyObject* dict_new();
PyObject* dict_from(PyObject* object);
bool dict_check(PyObject* object);
bool dict_set(PyObject* dict, PyObject* key, PyObject* value);
bool dict_setstring(PyObject* dict, const char* key, PyObject* value);
bool dict_removestring(PyObject* dict, const char* key);
PyObject* dict_getstring(PyObject* dict, const char* key);
bool dict_contains(PyObject* dict, const char* key);
bool dict_next(PyObject* dict, size_t* pos, PyObject** key, PyObject** value);
PyObject* dict_items(PyObject* dict);

// Tuples.
PyObject* tuple_new(size_t size);
bool tuple_check(PyObject* object);
size_t tuple_size(PyObject* tuple);
PyObject* tuple_getitem(PyObject* tuple, size_t index);
bool tuple_setitem(PyObject* tuple, size_t index, PyObject* item);
PyObject* build_value(const char* format, ...);
PyObject* build_value_va(const char* format, va_list values);

// Byte strings.
bool string_check(PyObject* object);
size_t string_size(PyObject* object);
const char* string_to_char(PyObject* object);
const char* string_to_char_and_size(PyObject* object, size_t& size);
PyObject* string_from_char(const char* text);
PyObject* string_from_char_size(const char* text, size_t size);

// Unicode strings ("wide" characters are wchar_t, UTF-32 here).
bool unicode_check(PyObject* object);
const wchar_t* unicode_to_wchar(PyObject* object);
const wchar_t* unicode_to_wchar_and_size(PyObject* object, size_t& size);
PyObject* unicode_from_wchar(const wchar_t* text);
PyObject* unicode_from_wchar_size(const wchar_t* text, size_t size);
const char* unicode_to_utf8(PyObject* object);
const char* unicode_to_utf8_and_size(PyObject* object, size_t& size);
PyObject* unicode_to_utf8_string(PyObject* object);
PyObject* unicode_from_utf8(const char* text);
PyObject* unicode_from_utf8_size(const char* text, size_t size);

// Opaque pointers: the layer's own pointer-holder type (it accepts null).
bool void_ptr_check(PyObject* object);
PyObject* void_ptr_new(void* pointer);
void* void_ptr_get(PyObject* object);

// Errors.
void check_error();
void error_message(const char* format, ...);
void error_traceback(const char* format, ...);
// Called inside a catch-all handler: raises the designed error for the current exception, prints it to
// the error log and clears it.
void error_cpp_exception();
// The same classification, but the error stays pending (after being printed) so that the calling script
// sees it: used at every entry point from the interpreter into engine code.
void error_raise_cpp_exception();
void error_invalid_extract(PyObject* object, uint32_t class_id);
// A formatted error of the given exception type: the message is built only in development mode, else the
// exception's value is None.
void error_format(PyObject* exception_type, const char* format, ...);
[[noreturn]] void throw_exception();

// The name a type's type information gives, one leading '*' skipped (used in every message and as the
// key of class ids).
const char* type_info_name(const std::type_info& info);
} // namespace Sapline
