/*
 * Exposes the engine's small value types to Python and lets plain tuples and lists stand in for
 * most of them. `registerMathApi` registers the classes one by one through `valueClass_` and
 * attaches constructors, members, text forms and conversions. The convert functions share one
 * contract: false means that the object has the wrong shape, a bad item leaves by exception, and
 * `out` is written only after every item has been read. The conversions of `Viewport` and
 * `Polygon` extract their points as `vec2f` and so rest on that class's registration.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptAPI/ScriptMathApi.h"

#include "Kernel/Values/ColourValue.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Polygon.h"
#include "Kernel/Values/Rect.h"
#include "Kernel/Values/Resolution.h"
#include "Kernel/Values/Viewport.h"
#include "Script/Sapline/Sapline.h"

#include <cstdio>
#include <string>
#include <type_traits>

namespace Ostrel
{
namespace
{
using gx::box2f;
using gx::quatf;
using gx::vec2f;
using gx::vec3f;
using gx::vec4f;

// The items of a tuple or a list, counted by the object itself; false for anything else.
bool sequenceItems_(PyObject* object, Py_ssize_t& count, PyObject**& items)
{
    // The size and item macros below read the object's memory directly and are valid only for a
    // tuple or a list, so this test has to come first. Subclasses of both pass it too.
    if (!PyTuple_Check(object) && !PyList_Check(object))
    {
        return false;
    }
    count = PySequence_Fast_GET_SIZE(object);
    // The array belongs to the object. No reference is taken for the items, so callers must not
    // release them.
    items = PySequence_Fast_ITEMS(object);
    return true;
}

// Exactly `count` numbers of a tuple or a list into `out`. A wrong length refuses quietly; an item that
// is not a number raises the number-extraction text and throws.
template <class N> bool numbers_(PyObject* object, Py_ssize_t count, N* out)
{
    // The length is compared before any item is read. That lets a caller try several lengths in
    // turn, as `convertVec3_` does, without raising a script error for the ones that do not fit.
    Py_ssize_t size = 0;
    PyObject** items = nullptr;
    if (!sequenceItems_(object, size, items) || size != count)
    {
        return false;
    }
    for (Py_ssize_t i = 0; i != count; ++i)
    {
        // For `uint32_t` this block is not compiled at all, so those numbers go through the
        // general extraction. An int, or an instance of a float subclass, also goes there when the
        // target is float.
        if constexpr (std::is_same_v<N, float>)
        {
            // The common case, a float, without the general number extraction.
            if (PyFloat_CheckExact(items[i]))
            {
                out[i] = static_cast<float>(PyFloat_AS_DOUBLE(items[i]));
                continue;
            }
        }
        // When item `i` throws, the entries before it are already written. Callers therefore pass
        // a local array and build the real output only after true.
        Sapline::extract(items[i], out[i]);
    }
    return true;
}

// Gives the engine value behind a script object of class T, or null for any other object. The
// pointer is borrowed: callers copy the components at once and do not keep it.
template <class T> const T* instanceOf_(PyObject* object)
{
    void* impl = nullptr;
    if (Sapline::type_info_cast(object, Sapline::class_id<T>(), Sapline::class_id<T*>(), &impl))
    {
        return static_cast<const T*>(impl);
    }
    return nullptr;
}

// Accepts a `vec3f` object, whose z is dropped, or exactly two numbers. `vec3f(1, 2, 3)` gives (1,
// 2), but the tuple (1, 2, 3) has the wrong length and is refused.
bool convertVec2_(PyObject* object, void* out, void*)
{
    if (const vec3f* v = instanceOf_<vec3f>(object))
    {
        *static_cast<vec2f*>(out) = vec2f(v->x, v->y);
        return true;
    }
    float v[2];
    if (!numbers_(object, 2, v))
    {
        return false;
    }
    *static_cast<vec2f*>(out) = vec2f(v[0], v[1]);
    return true;
}

// The counterpart of `convertVec2_`: a `vec2f` object is accepted and gets 0 as its z.
bool convertVec3_(PyObject* object, void* out, void*)
{
    if (const vec2f* v = instanceOf_<vec2f>(object))
    {
        *static_cast<vec3f*>(out) = vec3f(v->x, v->y, 0.0f);
        return true;
    }
    // The zeros matter for the two-number form, which does not write the third entry: (4, 5)
    // becomes (4, 5, 0).
    float v[3] = {0.0f, 0.0f, 0.0f};
    // A sequence of two fails the first test on length alone, so the second attempt starts on an
    // untouched array. A sequence of three with a bad item throws in the first test, and the
    // second is not tried.
    if (!numbers_(object, 3, v) && !numbers_(object, 2, v))
    {
        return false;
    }
    *static_cast<vec3f*>(out) = vec3f(v[0], v[1], v[2]);
    return true;
}

bool convertVec4_(PyObject* object, void* out, void*)
{
    float v[4];
    if (!numbers_(object, 4, v))
    {
        return false;
    }
    *static_cast<vec4f*>(out) = vec4f(v[0], v[1], v[2], v[3]);
    return true;
}

// Takes four numbers in one flat sequence, the minimum corner first: (0, 0, 10, 20) gives the
// corners (0, 0) and (10, 20). Two nested pairs have length 2 and are refused here, whereas
// `convertViewport_` expects just that form.
bool convertBox_(PyObject* object, void* out, void*)
{
    float v[4];
    if (!numbers_(object, 4, v))
    {
        return false;
    }
    *static_cast<box2f*>(out) = box2f(vec2f(v[0], v[1]), vec2f(v[2], v[3]));
    return true;
}

bool convertRect_(PyObject* object, void* out, void*)
{
    // The element type selects the extraction: with `uint32_t` each item must pass as an unsigned
    // integer, without the shortcut for floats.
    uint32_t v[4];
    if (!numbers_(object, 4, v))
    {
        return false;
    }
    *static_cast<Rect*>(out) = Rect(v[0], v[1], v[2], v[3]);
    return true;
}

// Takes two points, not four numbers: ((0, 0), (1, 1)) fits, while (0, 0, 1, 1) is refused by its
// length.
bool convertViewport_(PyObject* object, void* out, void*)
{
    Py_ssize_t size = 0;
    PyObject** items = nullptr;
    if (!sequenceItems_(object, size, items) || size != 2)
    {
        return false;
    }
    // Both corners first: a refused corner leaves the output as it was.
    vec2f begin;
    vec2f end;
    // Each corner may have any form that converts to `vec2f`. One that does not fit throws instead
    // of returning false, unlike a wrong number of corners.
    Sapline::extract(items[0], begin);
    Sapline::extract(items[1], end);
    *static_cast<Viewport*>(out) = Viewport(begin, end);
    return true;
}

bool convertColor_(PyObject* object, void* out, void*)
{
    float v[4];
    if (!numbers_(object, 4, v))
    {
        return false;
    }
    // The packed word is recomputed on first use and the colour is no longer known as opaque white.
    *static_cast<ColourValue*>(out) = ColourValue(v[0], v[1], v[2], v[3]);
    return true;
}

bool convertResolution_(PyObject* object, void* out, void*)
{
    uint32_t v[2];
    if (!numbers_(object, 2, v))
    {
        return false;
    }
    // The existing object is changed through its setters instead of being replaced. Both numbers
    // have been extracted by now, so a bad height cannot leave a new width behind.
    auto* resolution = static_cast<Resolution*>(out);
    resolution->setWidth(v[0]);
    resolution->setHeight(v[1]);
    return true;
}

bool convertPolygon_(PyObject* object, void* out, void*)
{
    // Only a list is accepted; a tuple of points is refused, unlike in the other sequence
    // conversions here. An empty list is valid and gives an empty polygon.
    if (!PyList_Check(object))
    {
        return false;
    }
    // The output takes exactly the list's points, and only when every item converted.
    Polygon polygon;
    // The size is read again on every pass, so the loop stays within the list even if converting
    // an item changes its length.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(object); ++i)
    {
        PyObject* item = PyList_GET_ITEM(object, i);
        // `PyList_GET_ITEM` gives a borrowed reference. Holding one of our own keeps the item
        // alive during the conversion even if the list lets go of it.
        Py_INCREF(item);
        vec2f point;
        try
        {
            Sapline::extract(item, point);
        }
        catch (const Sapline::Sapline_exception&)
        {
            // The reference taken above has to be given back on this path too, or each refused
            // point would leak one. The exception then goes on to the caller, and `out` keeps its
            // old value.
            Py_DECREF(item);
            throw;
        }
        Py_DECREF(item);
        // Points go to the outer ring in list order and exactly as given; the first one is not
        // repeated at the end.
        polygon.outer().push_back(point);
    }
    *static_cast<Polygon*>(out) = std::move(polygon);
    return true;
}

// Text forms: each number as "%g" writes it.
std::string number_(float value)
{
    // "%g" writes at most six significant digits, so even a value such as -1.17549e-38 needs only
    // 12 characters and the terminator.
    char text[32];
    // The text is for reading, not for restoring the value: 0.1f appears as 0.1 and 1234567 as
    // 1.23457e+06.
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

// Returns a new reference that the caller owns, or null with the Python error set when the string
// cannot be made.
PyObject* text_(const std::string& value)
{
    return PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
}

// `vec2f(1, 0.5)` reads "<vec2f: 1, 0.5>". The first parameter is not needed, as the components
// come from the engine value.
PyObject* reprVec2_(PyObject*, vec2f* v)
{
    return text_("<vec2f: " + number_(v->x) + ", " + number_(v->y) + ">");
}

PyObject* reprVec3_(PyObject*, vec3f* v)
{
    return text_("<vec3f: " + number_(v->x) + ", " + number_(v->y) + ", " + number_(v->z) + ">");
}

PyObject* reprVec4_(PyObject*, vec4f* v)
{
    return text_("<vec4f: " + number_(v->x) + ", " + number_(v->y) + ", " + number_(v->z) + ", " +
                 number_(v->w) + ">");
}

PyObject* reprColor_(PyObject*, ColourValue* c)
{
    return text_("<color: " + number_(c->getA()) + ", " + number_(c->getR()) + ", " + number_(c->getG()) +
                 ", " + number_(c->getB()) + ">");
}

// Item access: component `index`, or the binding exception past the last one.
float component_(const float* values, uint32_t count, uint32_t index)
{
    // The index is unsigned, so this one comparison covers the whole range: for a `vec2f`, 0 and 1
    // pass and 2 throws before the array is read.
    if (index >= count)
    {
        Sapline::throw_exception();
    }
    return values[index];
}

float itemVec2_(vec2f* v, uint32_t index)
{
    // The components are copied into an array so that indexing does not depend on how the vector
    // lays out its members. Item access therefore only reads; scripts change a component through
    // its named member.
    const float values[2] = {v->x, v->y};
    return component_(values, 2, index);
}

float itemVec3_(vec3f* v, uint32_t index)
{
    const float values[3] = {v->x, v->y, v->z};
    return component_(values, 3, index);
}

float itemVec4_(vec4f* v, uint32_t index)
{
    const float values[4] = {v->x, v->y, v->z, v->w};
    return component_(values, 4, index);
}

// "getPoints": a new list of new vec2f, the outer ring in order; a point that cannot be wrapped is
// reported and left out.
PyObject* getPoints_(Polygon* polygon)
{
    // The list and its points are copies made for this call, so changing them in a script does not
    // change the polygon.
    PyObject* list = PyList_New(0);
    if (list == nullptr)
    {
        Sapline::throw_exception();
    }
    for (const vec2f& point : polygon->outer())
    {
        PyObject* item = Sapline::ptr_nothrow(point);
        if (item == nullptr)
        {
            continue;
        }
        const int failed = PyList_Append(list, item);
        // `PyList_Append` takes a reference of its own, so ours is released whether or not it
        // succeeded.
        Py_DECREF(item);
        if (failed != 0)
        {
            // The unfinished list has no other owner yet and would leak if the exception left
            // without this release.
            Py_DECREF(list);
            Sapline::throw_exception();
        }
    }
    return list;
}

// The common start of every class here: it creates the registrar, registers the cast for T and
// returns the registrar for the chained definitions. The default destroy callback does nothing,
// which suits plain numbers. A type that owns memory must pass `destroy_value`, as `Polygon` does
// for its points.
template <class T>
Sapline::class_registrar<T> valueClass_(const char* name,
                                        Sapline::destroy_callback destroy = &Sapline::destroy_nothing)
{
    Sapline::class_registrar<T> registrar(name, nullptr, &Sapline::construct_value, destroy, true, nullptr);
    Sapline::register_type_cast(new Sapline::extract_struct_type_ref<T>);
    return registrar;
}
} // namespace

bool registerMathApi(ServiceProviderInterface* provider)
{
    // Results are gathered with `&=`, which does not short-circuit: after a failure the remaining
    // classes are still registered, so one call can report several failures.
    bool ok = true;
    // `def_init` sets what a script passes when it calls the class, and `def_convert` what is
    // accepted in place of a finished object. The two are separate and can differ for the same
    // type.
    ok &= Sapline::register_class(provider, "vec2f",
                                  []
                                  {
                                      valueClass_<vec2f>("vec2f")
                                          .def_init<float, float>()
                                          .def_convert(&convertVec2_, nullptr)
                                          .def_sequence(&itemVec2_)
                                          .def_repr(&reprVec2_)
                                          .def_member("x", &vec2f::x)
                                          .def_member("y", &vec2f::y);
                                  });
    ok &= Sapline::register_class(provider, "vec3f",
                                  []
                                  {
                                      valueClass_<vec3f>("vec3f")
                                          .def_init<float, float, float>()
                                          .def_convert(&convertVec3_, nullptr)
                                          .def_sequence(&itemVec3_)
                                          .def_repr(&reprVec3_)
                                          .def_member("x", &vec3f::x)
                                          .def_member("y", &vec3f::y)
                                          .def_member("z", &vec3f::z);
                                  });
    ok &= Sapline::register_class(provider, "vec4f",
                                  []
                                  {
                                      valueClass_<vec4f>("vec4f")
                                          .def_init<float, float, float, float>()
                                          .def_convert(&convertVec4_, nullptr)
                                          .def_sequence(&itemVec4_)
                                          .def_repr(&reprVec4_)
                                          .def_member("x", &vec4f::x)
                                          .def_member("y", &vec4f::y)
                                          .def_member("z", &vec4f::z)
                                          .def_member("w", &vec4f::w);
                                  });
    // The two forms differ here: the constructor takes two points, as in `box2f((0, 0), (10,
    // 20))`, while a conversion takes the flat (0, 0, 10, 20).
    ok &= Sapline::register_class(provider, "box2f",
                                  []
                                  {
                                      valueClass_<box2f>("box2f")
                                          .def_init<vec2f, vec2f>()
                                          .def_convert(&convertBox_, nullptr)
                                          .def_member("minimum", &box2f::minimum)
                                          .def_member("maximum", &box2f::maximum);
                                  });
    ok &= Sapline::register_class(provider, "Rect",
                                  []
                                  {
                                      valueClass_<Rect>("Rect")
                                          .def_init<uint32_t, uint32_t, uint32_t, uint32_t>()
                                          .def_convert(&convertRect_, nullptr)
                                          .def_member("left", &Rect::left)
                                          .def_member("top", &Rect::top)
                                          .def_member("right", &Rect::right)
                                          .def_member("bottom", &Rect::bottom)
                                          .def_method("getWidth", &Rect::getWidth)
                                          .def_method("getHeight", &Rect::getHeight);
                                  });
    ok &= Sapline::register_class(provider, "quatf",
                                  []
                                  {
                                      // Built from w, x, y, z; only quatf objects convert.
                                      valueClass_<quatf>("quatf")
                                          .def_init<float, float, float, float>()
                                          .def_member("w", &quatf::w)
                                          .def_member("x", &quatf::x)
                                          .def_member("y", &quatf::y)
                                          .def_member("z", &quatf::z);
                                  });
    ok &= Sapline::register_class(provider, "Polygon",
                                  []
                                  {
                                      // A script call of the class makes an empty polygon: the storage
                                      // always holds one, so its destruction never meets unbuilt storage.
                                      valueClass_<Polygon>("Polygon", &Sapline::destroy_value<Polygon>)
                                          .def_init<>()
                                          .def_convert(&convertPolygon_, nullptr)
                                          .def_proxy_function("getPoints", &getPoints_);
                                  });
    ok &= Sapline::register_class(provider, "Viewport",
                                  []
                                  {
                                      valueClass_<Viewport>("Viewport")
                                          .def_init<vec2f, vec2f>()
                                          .def_convert(&convertViewport_, nullptr)
                                          .def_member("begin", &Viewport::begin)
                                          .def_member("end", &Viewport::end);
                                  });
    // The components are bound as getter and setter pairs, not as raw members, so a write from a
    // script runs the setter of `ColourValue`.
    ok &= Sapline::register_class(provider, "Color",
                                  []
                                  {
                                      valueClass_<ColourValue>("Color")
                                          .def_init<float, float, float, float>()
                                          .def_convert(&convertColor_, nullptr)
                                          .def_repr(&reprColor_)
                                          .def_property("a", &ColourValue::getA, &ColourValue::setA)
                                          .def_property("r", &ColourValue::getR, &ColourValue::setR)
                                          .def_property("g", &ColourValue::getG, &ColourValue::setG)
                                          .def_property("b", &ColourValue::getB, &ColourValue::setB)
                                          .def_method("getA", &ColourValue::getA)
                                          .def_method("getR", &ColourValue::getR)
                                          .def_method("getG", &ColourValue::getG)
                                          .def_method("getB", &ColourValue::getB);
                                  });
    ok &= Sapline::register_class(provider, "Resolution",
                                  []
                                  {
                                      valueClass_<Resolution>("Resolution")
                                          .def_init<uint32_t, uint32_t>()
                                          .def_convert(&convertResolution_, nullptr)
                                          .def_method("setWidth", &Resolution::setWidth)
                                          .def_method("setHeight", &Resolution::setHeight)
                                          .def_method("getWidth", &Resolution::getWidth)
                                          .def_method("getHeight", &Resolution::getHeight)
                                          .def_method("getAspectRatio", &Resolution::getAspectRatio);
                                  });
    // False means that at least one class failed. Those that succeeded stay registered, as nothing
    // is rolled back here.
    return ok;
}
} // namespace Ostrel
