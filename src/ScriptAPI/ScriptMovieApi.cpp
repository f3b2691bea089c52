/*
 * Binds the movie node and its two companion node types to script classes. The functions run as
 * callbacks of registerNodeKindClasses, by which time the Node and Animatable classes they name as
 * bases must be registered. Layer look-ups go straight to the movie, while resources, sockets,
 * durations and sizes go through the shared NodeScriptMethod holder.
 */
#include "ScriptAPI/ScriptMovieApi.h"

#include "Movie/Movie.h"
#include "Movie/MovieLayerNodes.h"
#include "Nodes/HotSpot.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/NodeScriptMethod.h"
#include "ScriptAPI/ScriptClassRegistrar.h"

namespace Ostrel
{
// The reverse pair is bound here from Animatable because registerAnimatable leaves it out, so the
// shared Animatable class does not offer it. The proxy entries keep the holder, which therefore
// has to be detached before it is deleted.
void registerMovieClass(NodeScriptMethod* holder)
{
    // Its cast is the one its class wrapper registered.
    receivedClass<Movie, Node, Animatable>("Movie")
        .def_proxy_member("setResourceMovie", holder, &NodeScriptMethod::s_setResourceMovie)
        .def_proxy_member("getResourceMovie", holder, &NodeScriptMethod::s_getResourceMovie)
        .def_method("setReverse", &Animatable::setReverse)
        .def_method("getReverse", &Animatable::getReverse)
        .def_method("getMovieSlot", &Movie::getMovieSlot)
        .def_method("hasMovieSlot", &Movie::hasMovieSlot)
        .def_method("getSubMovie", &Movie::getSubMovie)
        .def_method("hasSubMovie", &Movie::hasSubMovie)
        .def_method("getSocket", &Movie::getSocket)
        .def_method("hasSocket", &Movie::hasSocket)
        .def_method("setMovieEvent", &Movie::setMovieEvent)
        .def_method("hasMovieEvent", &Movie::hasMovieEvent)
        .def_proxy_member("getSockets", holder, &NodeScriptMethod::s_getSockets)
        .def_proxy_member("getFrameDuration", holder, &NodeScriptMethod::s_getMovieFrameDuration)
        .def_proxy_member("getDuration", holder, &NodeScriptMethod::s_getMovieDuration)
        .def_proxy_member("getFrameCount", holder, &NodeScriptMethod::s_getMovieFrameCount)
        .def_proxy_member("getSize", holder, &NodeScriptMethod::s_getMovieSize);
}

void registerMovieSlotClass()
{
    receivedClass<MovieSlot, Node>("MovieSlot");
}

void registerMovieInternalObjectClass()
{
    receivedClass<MovieInternalObject, Node>("MovieInternalObject");
}
} // namespace Ostrel
