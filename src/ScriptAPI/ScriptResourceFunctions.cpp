/*
 * Binds the resource, movie, image and text functions of the node script holder into the current
 * module as free functions. Each call pairs a script name with a holder method, and the && chain
 * stops at the first one that fails.
 */
#include "ScriptAPI/ScriptResourceFunctions.h"

#include "ScriptAPI/NodeScriptMethod.h"

#include "Nodes/HotSpotImage.h"
#include "Resources/ResourceReference.h"

namespace Ostrel
{
// Needs a holder that outlives the bindings, since each one calls back into it. A false result
// also stops registerNodeApi, which then binds neither the input functions nor the tween
// functions.
bool registerResourceFunctions(ServiceProviderInterface*, NodeScriptMethod* holder)
{
    using N = NodeScriptMethod;
    // If "hasMovieSlot" failed, the thirteen names before it would stay bound and the six after it
    // would never be tried. Script and C++ names mostly match, but "getMovieDuration" leads to
    // s_getResourceMovieDuration.
    return holder->defFunction("getResourceReference", &N::s_getResourceReference) &&
           holder->defFunction("hasResource", &N::s_hasResource) &&
           holder->defFunction("validResource", &N::s_validResource) &&
           holder->defFunction("directResourceCompile", &N::s_directResourceCompile) &&
           holder->defFunction("directResourceRelease", &N::s_directResourceRelease) &&
           holder->defFunction("visitResources", &N::s_visitResources) &&
           holder->defFunction("visitCompiledResources", &N::s_visitCompiledResources) &&
           holder->defFunction("existText", &N::s_existText) &&
           holder->defFunction("setDefaultResourceFontName", &N::s_setDefaultResourceFontName) &&
           holder->defFunction("getDefaultResourceFontName", &N::s_getDefaultResourceFontName) &&
           holder->defFunction("writeImageToFile", &N::s_writeImageToFile) &&
           holder->defFunction("createImageResource", &N::s_createImageResource) &&
           holder->defFunction("getMovieDuration", &N::s_getResourceMovieDuration) &&
           holder->defFunction("hasMovieSlot", &N::s_hasMovieSlot) &&
           holder->defFunction("hasMovieSubMovie", &N::s_hasMovieSubMovie) &&
           holder->defFunction("hasMovieEvent", &N::s_hasMovieEvent) &&
           holder->defFunction("hasMovieSocket", &N::s_hasMovieSocket) &&
           holder->defFunction("getNullObjectsFromResourceVideo", &N::s_getNullObjectsFromResourceVideo) &&
           holder->defFunction("visitResourceEmitterContainer", &N::s_visitResourceEmitterContainer) &&
           holder->defFunction("getHotSpotImageSize", &N::s_getHotSpotImageSize);
}
} // namespace Ostrel
