#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "AdapterTestTypes.h"

#include <cstdio>
#include <string>

namespace Sapline::Tests
{
int s_itemReads = 0;

Ostrel::Tests::TestKernel& kernel()
{
    // Never destroyed: constant strings held by script objects go with the interpreter, at the very end.
    static auto* s_kernel = new Ostrel::Tests::TestKernel;
    return *s_kernel;
}

Tolvex::const_string str(const char* text)
{
    return kernel().str(text);
}

PyObject* mainObject(const char* name)
{
    return PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), name);
}

namespace
{
using gx::box2f;
using gx::quatf;
using gx::vec2f;
using gx::vec3f;
using gx::vec4f;
using Ostrel::ColourValue;
using Ostrel::Polygon;
using Ostrel::Rect;
using Ostrel::Resolution;
using Ostrel::Viewport;
using Tolvex::const_string;

std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

PyObject* text(const std::string& value)
{
    return PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
}

// A tuple or list of exactly `count` items (borrowed items).
bool items(PyObject* object, size_t count, PyObject** out)
{
    if (!(PyTuple_Check(object) || PyList_Check(object)) ||
        static_cast<size_t>(PySequence_Size(object)) != count)
    {
        return false;
    }
    for (size_t i = 0; i != count; ++i)
    {
        out[i] = PyTuple_Check(object) ? PyTuple_GET_ITEM(object, i) : PyList_GET_ITEM(object, i);
    }
    return true;
}

bool floats(PyObject* object, size_t count, float* out)
{
    PyObject* item[4] = {};
    if (!items(object, count, item))
    {
        return false;
    }
    for (size_t i = 0; i != count; ++i)
    {
        if (!extract_float(item[i], out[i]))
        {
            return false;
        }
    }
    return true;
}

// Text forms.
PyObject* reprVec2(PyObject*, vec2f* v)
{
    return text("<vec2f: " + number(v->x) + " " + number(v->y) + ">");
}
PyObject* reprVec3(PyObject*, vec3f* v)
{
    return text("<vec3f: " + number(v->x) + " " + number(v->y) + " " + number(v->z) + ">");
}
PyObject* reprVec4(PyObject*, vec4f* v)
{
    return text("<vec4f: " + number(v->x) + " " + number(v->y) + " " + number(v->z) + " " + number(v->w) +
                ">");
}
PyObject* reprColor(PyObject*, ColourValue* c)
{
    return text("<Color: " + number(c->getR()) + " " + number(c->getG()) + " " + number(c->getB()) + " " +
                number(c->getA()) + ">");
}
PyObject* reprName(PyObject*, const_string* s)
{
    return text(s->c_str());
}

// Hash and comparison.
uint32_t hashVec2(PyObject*, vec2f* v)
{
    return static_cast<uint32_t>(v->x * 1000.0f) * 31u + static_cast<uint32_t>(v->y * 1000.0f);
}
bool compareVec2(PyObject*, vec2f* v, PyObject* other, SaplineOperatorCompare op, bool& result)
{
    vec2f value;
    void* impl = nullptr;
    if (type_info_cast(other, class_id<vec2f>(), class_id<vec2f*>(), &impl))
    {
        value = *static_cast<vec2f*>(impl);
    }
    else if (!convert_object(other, class_id<vec2f>(), &value))
    {
        return false;
    }
    switch (op)
    {
    case POC_Equal:
        result = *v == value;
        return true;
    case POC_NotEqual:
        result = *v != value;
        return true;
    case POC_Less:
        result = v->x < value.x || (v->x == value.x && v->y < value.y);
        return true;
    default:
        return false;
    }
}
uint32_t hashName(PyObject*, const_string* s)
{
    return s->hash();
}
bool compareName(PyObject*, const_string* s, PyObject* other, SaplineOperatorCompare op, bool& result)
{
    const_string value;
    void* impl = nullptr;
    if (type_info_cast(other, class_id<const_string>(), class_id<const_string*>(), &impl))
    {
        value = *static_cast<const_string*>(impl);
    }
    else if (!convert_object(other, class_id<const_string>(), &value))
    {
        return false;
    }
    switch (op)
    {
    case POC_Equal:
        result = *s == value;
        return true;
    case POC_NotEqual:
        result = *s != value;
        return true;
    case POC_Less:
        result = *s < value;
        return true;
    default:
        return false;
    }
}

// Conversion of foreign script values.
bool convertVec2(PyObject* object, void* out, void*)
{
    float v[2];
    if (!floats(object, 2, v))
    {
        return false;
    }
    *static_cast<vec2f*>(out) = vec2f(v[0], v[1]);
    return true;
}
bool convertVec3(PyObject* object, void* out, void*)
{
    float v[3];
    if (!floats(object, 3, v))
    {
        return false;
    }
    *static_cast<vec3f*>(out) = vec3f(v[0], v[1], v[2]);
    return true;
}
bool convertVec4(PyObject* object, void* out, void*)
{
    float v[4];
    if (!floats(object, 4, v))
    {
        return false;
    }
    *static_cast<vec4f*>(out) = vec4f(v[0], v[1], v[2], v[3]);
    return true;
}
bool convertBox(PyObject* object, void* out, void*)
{
    float v[4];
    if (!floats(object, 4, v))
    {
        return false;
    }
    *static_cast<box2f*>(out) = box2f(vec2f(v[0], v[1]), vec2f(v[2], v[3]));
    return true;
}
bool convertColor(PyObject* object, void* out, void*)
{
    float v[4];
    if (!floats(object, 4, v))
    {
        return false;
    }
    *static_cast<ColourValue*>(out) = ColourValue(v[0], v[1], v[2], v[3]);
    return true;
}
bool convertResolution(PyObject* object, void* out, void*)
{
    PyObject* item[2];
    uint32_t width = 0;
    uint32_t height = 0;
    if (!items(object, 2, item) || !extract_unsigned_int(item[0], width) ||
        !extract_unsigned_int(item[1], height))
    {
        return false;
    }
    *static_cast<Resolution*>(out) = Resolution(width, height);
    return true;
}
bool convertRect(PyObject* object, void* out, void*)
{
    PyObject* item[4];
    uint32_t v[4] = {};
    if (!items(object, 4, item))
    {
        return false;
    }
    for (int i = 0; i != 4; ++i)
    {
        if (!extract_unsigned_int(item[i], v[i]))
        {
            return false;
        }
    }
    *static_cast<Rect*>(out) = Rect(v[0], v[1], v[2], v[3]);
    return true;
}
bool convertViewport(PyObject* object, void* out, void*)
{
    PyObject* item[2];
    if (!items(object, 2, item))
    {
        return false;
    }
    vec2f begin;
    vec2f end;
    extract(item[0], begin);
    extract(item[1], end);
    *static_cast<Viewport*>(out) = Viewport(begin, end);
    return true;
}
bool convertPolygon(PyObject* object, void* out, void*)
{
    if (!PyList_Check(object))
    {
        return false;
    }
    Polygon polygon;
    for (Py_ssize_t i = 0; i != PyList_GET_SIZE(object); ++i)
    {
        vec2f point;
        extract(PyList_GET_ITEM(object, i), point);
        polygon.outer().push_back(point);
    }
    *static_cast<Polygon*>(out) = std::move(polygon);
    return true;
}
bool convertName(PyObject* object, void* out, void*)
{
    const char* data = nullptr;
    size_t size = 0;
    if (!extract_text(object, data, size))
    {
        return false;
    }
    *static_cast<const_string*>(out) = Ostrel::Helper::stringizeStringSize(kernel().provider(), data, size);
    return true;
}

// Item access of the vectors: an index past the end is the binding exception.
void components(const vec2f& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
}
void components(const vec3f& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
void components(const vec4f& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

template <class V, size_t N> float item(V* v, uint32_t index)
{
    ++s_itemReads;
    if (index >= N)
    {
        throw_exception();
    }
    float values[4] = {};
    components(*v, values);
    return values[index];
}

// Casts of the container types.
class BytesCast : public type_cast_result<std::vector<unsigned char>>
{
public:
    PyObject* wrap_value(const std::vector<unsigned char>& value) override
    {
        return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(value.data()),
                                         static_cast<Py_ssize_t>(value.size()));
    }
    bool extract_value(PyObject* object, std::vector<unsigned char>& out) override
    {
        if (!PyBytes_Check(object))
        {
            error_invalid_extract(object, class_id<std::vector<unsigned char>>());
            return false;
        }
        const auto* data = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(object));
        out.assign(data, data + PyBytes_GET_SIZE(object));
        return true;
    }
};

class WideListCast : public type_cast_result<std::vector<std::wstring>>
{
public:
    PyObject* wrap_value(const std::vector<std::wstring>& value) override
    {
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(value.size()));
        for (size_t i = 0; list != nullptr && i != value.size(); ++i)
        {
            PyList_SET_ITEM(list, i, ptr_wstring(value[i]));
        }
        return list;
    }
    bool extract_value(PyObject* object, std::vector<std::wstring>& out) override
    {
        if (!PyList_Check(object))
        {
            return false;
        }
        for (Py_ssize_t i = 0; i != PyList_GET_SIZE(object); ++i)
        {
            std::wstring item;
            if (!extract_wstring(PyList_GET_ITEM(object, i), item))
            {
                return false;
            }
            out.push_back(item);
        }
        return true;
    }
};

class NarrowListCast : public type_cast_result<std::vector<std::string>>
{
public:
    PyObject* wrap_value(const std::vector<std::string>& value) override
    {
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(value.size()));
        for (size_t i = 0; list != nullptr && i != value.size(); ++i)
        {
            PyList_SET_ITEM(list, i, ptr_string(value[i]));
        }
        return list;
    }
    bool extract_value(PyObject*, std::vector<std::string>&) override { return false; }
};

class ParamsCast : public type_cast_result<std::map<const_string, std::wstring>>
{
public:
    PyObject* wrap_value(const std::map<const_string, std::wstring>& value) override
    {
        PyObject* dict = PyDict_New();
        for (const auto& [key, item] : value)
        {
            PyObject* k = ptr(key);
            PyObject* v = ptr_wstring(item);
            PyDict_SetItem(dict, k, v);
            Py_DECREF(k);
            Py_DECREF(v);
        }
        return dict;
    }
    bool extract_value(PyObject* object, std::map<const_string, std::wstring>& out) override
    {
        if (!PyDict_Check(object))
        {
            return false;
        }
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(object, &position, &key, &value))
        {
            const_string name;
            Sapline::extract(key, name);
            std::wstring item;
            Sapline::extract(value, item);
            out[name] = item;
        }
        return true;
    }
};

template <class T> class_registrar<T> valueClass(const char* name)
{
    class_registrar<T> registrar(name, nullptr, &construct_value, &destroy_value<T>, true, nullptr);
    register_type_cast(new extract_struct_type_ref<T>);
    return registrar;
}
} // namespace

void registerValueClasses()
{
    static bool done = false;
    if (done)
    {
        return;
    }
    done = true;
    kernel();
    testModule();

    valueClass<vec2f>("vec2f")
        .def_init<float, float>()
        .def_member("x", &vec2f::x)
        .def_member("y", &vec2f::y)
        .def_sequence(&item<vec2f, 2>)
        .def_repr(&reprVec2)
        .def_hash(&hashVec2)
        .def_compare(&compareVec2)
        .def_convert(&convertVec2, nullptr);
    valueClass<vec3f>("vec3f")
        .def_init<float, float, float>()
        .def_member("x", &vec3f::x)
        .def_member("y", &vec3f::y)
        .def_member("z", &vec3f::z)
        .def_sequence(&item<vec3f, 3>)
        .def_repr(&reprVec3)
        .def_convert(&convertVec3, nullptr);
    valueClass<vec4f>("vec4f")
        .def_init<float, float, float, float>()
        .def_member("x", &vec4f::x)
        .def_member("y", &vec4f::y)
        .def_member("z", &vec4f::z)
        .def_member("w", &vec4f::w)
        .def_sequence(&item<vec4f, 4>)
        .def_repr(&reprVec4)
        .def_convert(&convertVec4, nullptr);
    valueClass<box2f>("box2f")
        .def_init<vec2f, vec2f>()
        .def_member("minimum", &box2f::minimum)
        .def_member("maximum", &box2f::maximum)
        .def_convert(&convertBox, nullptr);
    valueClass<quatf>("quatf")
        .def_init<float, float, float, float>()
        .def_member("x", &quatf::x)
        .def_member("y", &quatf::y)
        .def_member("z", &quatf::z)
        .def_member("w", &quatf::w);
    valueClass<Resolution>("Resolution")
        .def_init<uint32_t, uint32_t>()
        .def_method("setWidth", &Resolution::setWidth)
        .def_method("setHeight", &Resolution::setHeight)
        .def_method("getWidth", &Resolution::getWidth)
        .def_method("getHeight", &Resolution::getHeight)
        .def_method("getAspectRatio", &Resolution::getAspectRatio)
        .def_convert(&convertResolution, nullptr);
    valueClass<ColourValue>("Color")
        .def_init<float, float, float, float>()
        .def_method("getA", &ColourValue::getA)
        .def_method("getB", &ColourValue::getB)
        .def_method("getG", &ColourValue::getG)
        .def_method("getR", &ColourValue::getR)
        .def_repr(&reprColor)
        .def_convert(&convertColor, nullptr);
    valueClass<Rect>("Rect")
        .def_init<uint32_t, uint32_t, uint32_t, uint32_t>()
        .def_member("top", &Rect::top)
        .def_member("bottom", &Rect::bottom)
        .def_member("left", &Rect::left)
        .def_member("right", &Rect::right)
        .def_convert(&convertRect, nullptr);
    valueClass<Viewport>("Viewport")
        .def_init<vec2f, vec2f>()
        .def_member("begin", &Viewport::begin)
        .def_member("end", &Viewport::end)
        .def_convert(&convertViewport, nullptr);
    valueClass<Polygon>("Polygon").def_convert(&convertPolygon, nullptr);
    valueClass<const_string>("ConstString")
        .def_repr(&reprName)
        .def_hash(&hashName)
        .def_compare(&compareName)
        .def_convert(&convertName, nullptr);

    register_type_cast(new BytesCast);
    register_type_cast(new WideListCast);
    register_type_cast(new NarrowListCast);
    register_type_cast(new ParamsCast);
}
} // namespace Sapline::Tests
