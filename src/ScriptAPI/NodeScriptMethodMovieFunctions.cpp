// The module functions that look inside movie resources and particle containers: a movie's duration, the
// search for a layer of a type and name through the movie and its sub-movies, the slot layers' positions
// frame by frame, and a container's emitter and atlas names. Each takes one reference on the resource it
// reads (compiling it) and gives it back before it answers.

#include "ScriptAPI/NodeScriptMethod.h"

#include "Movie/Movie.h"
#include "Movie/ResourceEmitterContainer.h"
#include "Movie/ResourceMovie.h"
#include "Resources/ResourceServiceInterface.h"
#include "Script/Sapline/Sapline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Ostrel
{
namespace
{
// The resource of the name with one reference taken, when it is of the class; null otherwise: the
// resource service's line for a missing or uncompilable one, the function's line for one of another
// class, which is told before it is compiled.
template <class R>
R* takeResource_(ServiceProviderInterface* provider, ResourceServiceInterface* resources,
                 const char* function, const const_string& name, const char* className)
{
    ResourceReference* found = nullptr;
    if (resources->hasResource(name, &found) && dynamic_cast<R*>(found) == nullptr)
    {
        LOGGER_ERROR(provider)
        ("%s: resource '%s' is %s, not a %s", function, name.c_str(), found->getType().c_str(), className);
        return nullptr;
    }
    ResourceReference* resource = resources->getResource(name);
    if (resource == nullptr)
    {
        return nullptr;
    }
    R* typed = dynamic_cast<R*>(resource);
    if (typed == nullptr)
    {
        resource->decrementReference();
    }
    return typed;
}

// One search for a layer of a type and name through a movie and, before each "Movie" layer is compared,
// the movie it names. The movies on the path of the search are remembered: a "Movie" layer naming one of
// them (its own movie included) ends the whole search with one line and false, where a plain recursion
// would go round until the stack ran out. A movie searched to its end without a find is not searched
// again when another layer names it, so the search takes each movie once however many paths lead to it.
// Movies nest no deeper than a movie node builds them: a deeper chain ends the search with one line too.
class MovieLayerSearch
{
public:
    MovieLayerSearch(ServiceProviderInterface* provider, ResourceServiceInterface* resources,
                     const char* function, const const_string& name, const char* type)
        : m_serviceProvider(provider), m_resources(resources), m_function(function), m_name(name),
          m_type(type)
    {
    }

    // Takes the movie of the name and searches it; false for a missing resource (the resource service's
    // line) or one that is not a movie.
    bool search(const const_string& movieName)
    {
        auto* movie = takeResource_<ResourceMovie>(m_serviceProvider, m_resources, m_function, movieName,
                                                   "ResourceMovie");
        if (movie == nullptr)
        {
            m_searched.push_back(movieName);
            return false;
        }
        m_path.push_back(movieName);
        const bool found = searchMovie_(*movie);
        m_path.pop_back();
        movie->decrementReference();
        if (!found)
        {
            m_searched.push_back(movieName);
        }
        return found && !m_cycle;
    }

    // Whether the search ended at a movie cycle.
    bool cycle() const { return m_cycle; }

private:
    bool searchMovie_(const ResourceMovie& movie)
    {
        for (const MovieLayer& layer : movie.getLayers())
        {
            if (layer.type == "Movie")
            {
                if (std::find(m_path.begin(), m_path.end(), layer.source) != m_path.end())
                {
                    LOGGER_ERROR(m_serviceProvider)
                    ("%s: movie '%s' layer '%s' names the movie '%s' that the search is in", m_function,
                     movie.getName().c_str(), layer.name.c_str(), layer.source.c_str());
                    m_cycle = true;
                    return false;
                }
                if (m_path.size() >= Movie::MaxNestedMovies)
                {
                    LOGGER_ERROR(m_serviceProvider)
                    ("%s: movie '%s' layer '%s' nests movies deeper than %u", m_function,
                     movie.getName().c_str(), layer.name.c_str(), Movie::MaxNestedMovies);
                    m_cycle = true;
                    return false;
                }
                if (std::find(m_searched.begin(), m_searched.end(), layer.source) == m_searched.end() &&
                    search(layer.source))
                {
                    return true;
                }
                if (m_cycle)
                {
                    return false;
                }
            }
            if (layer.type == m_type && layer.name == m_name)
            {
                return true;
            }
        }
        return false;
    }

    ServiceProviderInterface* m_serviceProvider;
    ResourceServiceInterface* m_resources;
    const char* m_function;
    const const_string& m_name;
    const char* m_type;
    std::vector<const_string> m_path;
    std::vector<const_string> m_searched;
    bool m_cycle = false;
};

// The search for the first type and, when it found nothing and met no cycle, for the second one.
bool hasMovieLayer_(const NodeScriptMethod& method, const char* function, const const_string& resourceName,
                    const const_string& name, const char* type, const char* otherType = nullptr)
{
    auto* resources = method.need<ResourceServiceInterface>(function);
    if (resources == nullptr)
    {
        return false;
    }
    MovieLayerSearch search(method.getServiceProvider(), resources, function, name, type);
    if (search.search(resourceName))
    {
        return true;
    }
    if (otherType == nullptr || search.cycle())
    {
        return false;
    }
    MovieLayerSearch other(method.getServiceProvider(), resources, function, name, otherType);
    return other.search(resourceName);
}

// A new str of the name; null with the error printed.
PyObject* text_(const const_string& name)
{
    PyObject* text = PyUnicode_FromStringAndSize(name.c_str(), static_cast<Py_ssize_t>(name.size()));
    if (text == nullptr)
    {
        Sapline::check_error();
    }
    return text;
}

// Puts the slot layers' frames into the result dict: under each "MovieSlot" layer's name a list of one
// {"position": vec3f, "time": float} per frame of the layer's life, times from the layer's in time one
// frame duration apart. A later layer of a name replaces an earlier one.
class ResourceMovieVisitorNullLayers final : public VisitorResourceMovie
{
public:
    ResourceMovieVisitorNullLayers(ServiceProviderInterface* provider, PyObject* result, float frameDuration)
        : m_serviceProvider(provider), m_result(result), m_frameDuration(frameDuration),
          m_position(PyUnicode_InternFromString("position")), m_time(PyUnicode_InternFromString("time"))
    {
    }
    ~ResourceMovieVisitorNullLayers()
    {
        Py_XDECREF(m_position);
        Py_XDECREF(m_time);
    }
    ResourceMovieVisitorNullLayers(const ResourceMovieVisitorNullLayers&) = delete;
    ResourceMovieVisitorNullLayers& operator=(const ResourceMovieVisitorNullLayers&) = delete;

    // False once a script object could not be made (the error printed): the dict is then not answered.
    bool ok() const { return m_ok && m_position != nullptr && m_time != nullptr; }

    void visit(const MovieLayer& layer, const MovieFramePackLayer& frames) override
    {
        if (!ok() || layer.type != "MovieSlot")
        {
            return;
        }
        const size_t count = frames.immutable ? lifeFrames_(layer) : frames.frames.size();
        PyObject* list = PyList_New(static_cast<Py_ssize_t>(count));
        if (list == nullptr)
        {
            fail_();
            return;
        }
        for (size_t i = 0; i != count; ++i)
        {
            const MovieKeyFrame& frame = frames.immutable ? frames.immutableFrame : frames.frames[i];
            PyObject* item = entry_(frame.position, static_cast<float>(i) * m_frameDuration + layer.in);
            if (item == nullptr)
            {
                Py_DECREF(list);
                fail_();
                return;
            }
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
        }
        PyObject* key = text_(layer.name);
        if (key == nullptr || PyDict_SetItem(m_result, key, list) != 0)
        {
            m_ok = false;
            Sapline::check_error();
        }
        Py_XDECREF(key);
        Py_DECREF(list);
    }

private:
    // An immutable layer stores one frame for its whole life: the frames of its life are the frame index of
    // its length (the movies' rule: the integer part of t / F + 0.5).
    size_t lifeFrames_(const MovieLayer& layer) const
    {
        const float length = layer.out - layer.in;
        if (!(length > 0.f) || !(m_frameDuration > 0.f))
        {
            return 0;
        }
        const double frames = std::floor(static_cast<double>(length) / m_frameDuration + 0.5);
        // A length no movie plays (a broken record) gives no list rather than an endless one.
        return frames < 1e7 ? static_cast<size_t>(frames) : 0;
    }

    PyObject* entry_(const gx::vec3f& position, float time)
    {
        PyObject* item = PyDict_New();
        PyObject* where = Sapline::ptr_nothrow(position);
        PyObject* when = PyFloat_FromDouble(static_cast<double>(time));
        const bool made = item != nullptr && where != nullptr && when != nullptr &&
                          PyDict_SetItem(item, m_position, where) == 0 &&
                          PyDict_SetItem(item, m_time, when) == 0;
        Py_XDECREF(where);
        Py_XDECREF(when);
        if (!made)
        {
            Py_XDECREF(item);
            return nullptr;
        }
        return item;
    }

    void fail_()
    {
        m_ok = false;
        Sapline::check_error();
        LOGGER_ERROR(m_serviceProvider)("getNullObjectsFromResourceVideo: the frames could not be given");
    }

    ServiceProviderInterface* m_serviceProvider;
    PyObject* m_result;
    float m_frameDuration;
    PyObject* m_position;
    PyObject* m_time;
    bool m_ok = true;
};

// The emitter names and the atlas files of a particle container, in the container's order.
class ResourceEmitterContainerVisitor final : public ParticleEmitterContainerVisitor
{
public:
    void visitEmitterName(const const_string& name) override { m_emitters.push_back(name); }
    void visitAtlas(const const_string& atlas) override { m_atlasses.push_back(atlas); }

    const std::vector<const_string>& getEmitters() const { return m_emitters; }
    const std::vector<const_string>& getAtlasses() const { return m_atlasses; }

private:
    std::vector<const_string> m_atlasses;
    std::vector<const_string> m_emitters;
};

// {"Emitters": [name, ...], "Atlasses": [{"file": name}, ...]}, or null with the error printed.
PyObject* containerDict_(const ResourceEmitterContainerVisitor& visitor)
{
    PyObject* result = PyDict_New();
    PyObject* emitters = PyList_New(0);
    PyObject* atlasses = PyList_New(0);
    bool made = result != nullptr && emitters != nullptr && atlasses != nullptr;
    for (size_t i = 0; made && i != visitor.getEmitters().size(); ++i)
    {
        PyObject* name = text_(visitor.getEmitters()[i]);
        made = name != nullptr && PyList_Append(emitters, name) == 0;
        Py_XDECREF(name);
    }
    for (size_t i = 0; made && i != visitor.getAtlasses().size(); ++i)
    {
        PyObject* atlas = PyDict_New();
        PyObject* file = text_(visitor.getAtlasses()[i]);
        made = atlas != nullptr && file != nullptr && PyDict_SetItemString(atlas, "file", file) == 0 &&
               PyList_Append(atlasses, atlas) == 0;
        Py_XDECREF(file);
        Py_XDECREF(atlas);
    }
    made = made && PyDict_SetItemString(result, "Emitters", emitters) == 0 &&
           PyDict_SetItemString(result, "Atlasses", atlasses) == 0;
    Py_XDECREF(emitters);
    Py_XDECREF(atlasses);
    if (!made)
    {
        Sapline::check_error();
        Py_XDECREF(result);
        return nullptr;
    }
    return result;
}
} // namespace

float NodeScriptMethod::s_getResourceMovieDuration(const const_string& resourceName)
{
    auto* resources = need<ResourceServiceInterface>("getMovieDuration");
    if (resources == nullptr)
    {
        return 0.f;
    }
    auto* movie = takeResource_<ResourceMovie>(m_serviceProvider, resources, "getMovieDuration", resourceName,
                                               "ResourceMovie");
    if (movie == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Ostrelon.getMovieDuration invalid movie resource '%s'", resourceName.c_str());
        return 0.f;
    }
    const float duration = movie->getDuration();
    movie->decrementReference();
    return duration;
}

bool NodeScriptMethod::s_hasMovieSlot(const const_string& resourceName, const const_string& name)
{
    return hasMovieLayer_(*this, "hasMovieSlot", resourceName, name, "MovieSlot");
}

bool NodeScriptMethod::s_hasMovieSubMovie(const const_string& resourceName, const const_string& name)
{
    return hasMovieLayer_(*this, "hasMovieSubMovie", resourceName, name, "SubMovie");
}

bool NodeScriptMethod::s_hasMovieEvent(const const_string& resourceName, const const_string& name)
{
    return hasMovieLayer_(*this, "hasMovieEvent", resourceName, name, "MovieEvent");
}

bool NodeScriptMethod::s_hasMovieSocket(const const_string& resourceName, const const_string& name)
{
    return hasMovieLayer_(*this, "hasMovieSocket", resourceName, name, "MovieSocketImage",
                          "MovieSocketShape");
}

PyObject* NodeScriptMethod::s_getNullObjectsFromResourceVideo(const const_string& resourceName)
{
    auto* resources = need<ResourceServiceInterface>("getNullObjectsFromResourceVideo");
    ResourceMovie* movie =
        resources != nullptr
            ? takeResource_<ResourceMovie>(m_serviceProvider, resources, "getNullObjectsFromResourceVideo",
                                           resourceName, "ResourceMovie")
            : nullptr;
    if (movie == nullptr)
    {
        return Sapline::ret_none();
    }
    PyObject* result = PyDict_New();
    bool made = result != nullptr;
    if (made)
    {
        // Thousands of new objects, none of which can be part of a cycle: collecting while they are made
        // would only walk them again and again.
        const int collecting = PyGC_Disable();
        ResourceMovieVisitorNullLayers visitor(m_serviceProvider, result, movie->getFrameDuration());
        movie->visitResourceMovie(&visitor);
        made = visitor.ok();
        if (collecting != 0)
        {
            PyGC_Enable();
        }
    }
    movie->decrementReference();
    if (!made)
    {
        Sapline::check_error();
        Py_XDECREF(result);
        return Sapline::ret_none();
    }
    return result;
}

PyObject* NodeScriptMethod::s_visitResourceEmitterContainer(const const_string& resourceName)
{
    auto* resources = need<ResourceServiceInterface>("visitResourceEmitterContainer");
    ResourceEmitterContainer* container =
        resources != nullptr
            ? takeResource_<ResourceEmitterContainer>(m_serviceProvider, resources,
                                                      "visitResourceEmitterContainer", resourceName,
                                                      "ResourceEmitterContainer")
            : nullptr;
    if (container == nullptr)
    {
        return Sapline::ret_none();
    }
    ResourceEmitterContainerVisitor visitor;
    const ParticleEmitterContainerInterfacePtr particles = container->getContainer();
    if (particles != nullptr)
    {
        particles->visitContainer(&visitor);
    }
    container->decrementReference();
    PyObject* result = containerDict_(visitor);
    return result != nullptr ? result : Sapline::ret_none();
}
} // namespace Ostrel
