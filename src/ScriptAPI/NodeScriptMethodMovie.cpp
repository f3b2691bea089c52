// The movie's node script functions: its resource by name, its sockets as a list and the timing and size
// of its resource.

#include "Movie/Movie.h"
#include "Movie/ResourceMovie.h"
#include "Nodes/HotSpot.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "ScriptAPI/NodeScriptResourceAccessor.h"

namespace Ostrel
{
namespace
{
// Appends one [name, hot spot] list per socket to the list.
class PythonVisitorMovieSocket final : public VisitorMovieSocket
{
public:
    explicit PythonVisitorMovieSocket(PyObject* list) : m_list(list) {}

    void visit(const const_string& name, HotSpot* hotspot) override
    {
        // Each step runs only if the one before gave an object, so a non-null pair means key and
        // object exist too.
        PyObject* key = Sapline::ptr_nothrow(name);
        PyObject* object = key != nullptr ? Sapline::ptr_nothrow<HotSpot*>(hotspot) : nullptr;
        PyObject* pair = object != nullptr ? Sapline::list_new(0) : nullptr;
        if (pair != nullptr)
        {
            Sapline::list_appenditem(pair, key);
            Sapline::list_appenditem(pair, object);
            // The pair joins the result only after both its items are in, so a failed conversion
            // adds no entry for that socket.
            Sapline::list_appenditem(m_list, pair);
        }
        else
        {
            // visit returns nothing, so the caller isn't told of a failure: the list is just
            // shorter by this socket.
            Sapline::check_error();
        }
        // Both branches end here; Py_XDECREF accepts null, so a chain that stopped part way is
        // released by the same three lines.
        Py_XDECREF(pair);
        Py_XDECREF(object);
        Py_XDECREF(key);
    }

private:
    // Borrowed: no reference is taken or dropped here, so the creator must keep the list alive
    // while the visitor is in use.
    PyObject* m_list;
};

// The movie's resource; null after the line "Movie.<function>: '<name>' not activate".
const ResourceMovie* movieResource(const NodeScriptMethod& method, const Movie* movie, const char* function)
{
    const ResourceMovie* resource = movie->getResourceMovie();
    if (resource == nullptr)
    {
        LOGGER_ERROR(method.getServiceProvider())
        ("Movie.%s: '%s' not activate", function, movie->getName().c_str());
    }
    return resource;
}
} // namespace

const const_string& NodeScriptMethod::s_getResourceMovie(Movie* movie)
{
    return getResourceName(*this, movie, movie->getResourceMovie());
}

void NodeScriptMethod::s_setResourceMovie(Movie* movie, const const_string& name)
{
    setResourceByName(*this, "Movie.setResourceMovie", movie, name, &Movie::setResourceMovie);
}

PyObject* NodeScriptMethod::s_getSockets(Movie* movie)
{
    PyObject* list = Sapline::list_new(0);
    if (list == nullptr)
    {
        Sapline::check_error();
        // None means the list could not be made; a movie that reports no sockets gives an empty
        // list.
        return Sapline::ret_none();
    }
    PythonVisitorMovieSocket visitor(list);
    movie->visitSockets(&visitor);
    // The reference from list_new is not dropped here but passes to the caller.
    return list;
}

float NodeScriptMethod::s_getMovieDuration(Movie* movie)
{
    const ResourceMovie* resource = movieResource(*this, movie, "getDuration");
    // A resource of zero length also gives 0, so only the logged line tells a missing resource
    // apart.
    return resource != nullptr ? resource->getDuration() : 0.f;
}

float NodeScriptMethod::s_getMovieFrameDuration(Movie* movie)
{
    const ResourceMovie* resource = movieResource(*this, movie, "getFrameDuration");
    return resource != nullptr ? resource->getFrameDuration() : 0.f;
}

uint32_t NodeScriptMethod::s_getMovieFrameCount(Movie* movie)
{
    const ResourceMovie* resource = movieResource(*this, movie, "getFrameCount");
    return resource != nullptr ? resource->getFrameCount() : 0;
}

gx::vec2f NodeScriptMethod::s_getMovieSize(Movie* movie)
{
    const ResourceMovie* resource = movieResource(*this, movie, "getSize");
    return resource != nullptr ? resource->getSize() : gx::vec2f(0.f, 0.f);
}
} // namespace Ostrel
