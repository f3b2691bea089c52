// The helper API's registration: the holder's 70 functions and the 10 plain functions, and the holder's
// end.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "ScriptAPI/ScriptHelperApi.h"

#include "Kernel/Log/Logger.h"
#include "Script/Sapline/Sapline.h"
#include "ScriptAPI/HelperScriptMethod.h"
#include "ScriptAPI/ScriptHelperMath.h"

namespace Ostrel
{
namespace
{
// The one holder of the registered helper API; the adapters keep plain pointers to it.
HelperScriptMethod* s_helperScriptMethod = nullptr;

// Whether the object still holds an engine object; an object of no bound class holds none (the binding
// layer's test would refuse it with a script error).
bool isWrap_(PyObject* object)
{
    return Sapline::is_class(object) && Sapline::is_wrap(object);
}

// The cast narrows the count to 32 bits for the script side. The object is only looked at here: no
// reference is taken or released.
uint32_t getRefCount_(PyObject* object)
{
    return static_cast<uint32_t>(Sapline::refcount(object));
}

// Binds a free function, which needs no holder. The name is therefore not remembered anywhere, and
// `unregisterHelperApi` leaves such a function in the module, still callable, while the holder's
// functions are cut off.
template <class F> bool defPlain_(ServiceProviderInterface* provider, const char* name, F function)
{
    // The binding layer reports a refusal by throwing. The exception ends here and becomes false,
    // so that the `&&` chain in `registerPlainFunctions_` can stop on it and `registerHelperApi`
    // can clean up.
    try
    {
        Sapline::def_function(name, function, nullptr);
    }
    catch (const Sapline::Sapline_exception&)
    {
        Sapline::check_error();
        LOGGER_ERROR(provider)("registerHelperApi function '%s' not added", name);
        return false;
    }
    return true;
}

// Binds the holder's members one after the other until one fails. It undoes nothing itself: after
// false, some names are already bound to `h`, and the caller must detach them before it deletes
// the holder.
bool registerHolderFunctions_(HelperScriptMethod* h)
{
    using H = HelperScriptMethod;
    // `&&` runs left to right and stops at the first false. If "sqrtf" were refused, "rand",
    // "randf", "range_rand" and "range_randf" would already be bound and "absf" would not be
    // tried, which keeps a failure to a single log line. A new function has to join this chain, or
    // its result goes unnoticed.
    return h->defFunction("rand", &H::s_rand) && h->defFunction("randf", &H::s_randf) &&
           h->defFunction("range_rand", &H::s_range_rand) &&
           h->defFunction("range_randf", &H::s_range_randf) && h->defFunction("sqrtf", &H::s_sqrtf) &&
           h->defFunction("absf", &H::s_absf) && h->defFunction("cosf", &H::s_cosf) &&
           h->defFunction("sinf", &H::s_sinf) && h->defFunction("tanf", &H::s_tanf) &&
           h->defFunction("acosf", &H::s_acosf) && h->defFunction("atanf", &H::s_atanf) &&
           h->defFunction("direction", &H::s_direction) && h->defFunction("norm_v2", &H::s_norm_v2) &&
           h->defFunction("angle_between_two_vectors", &H::s_angle_between_two_vectors) &&
           h->defFunction("angle_correct_interpolate_from_to", &H::s_angle_correct_interpolate_from_to) &&
           h->defFunction("projectionPointToLine", &H::s_projectionPointToLine) &&
           h->defFunction("isPointInsidePolygon", &H::s_isPointInsidePolygon) &&
           h->defFunction("intersectsBoxes", &H::s_intersectsBoxes) &&
           h->defFunction("getPolygonPoints", &H::s_getPolygonPoints) &&
           h->defFunction("getTimeMs", &H::s_getTimeMs) && h->defFunction("getTime", &H::s_getTime) &&
           h->defFunction("getDate", &H::s_getDate) && h->defFunction("getTimeString", &H::s_getTimeString) &&
           h->defFunction("addInterpolatorLinearFloat", &H::s_addInterpolatorLinearFloat) &&
           h->defFunction("addInterpolatorLinearVector", &H::s_addInterpolatorLinearVector) &&
           h->defFunction("addGlobalInterpolatorLinearFloat", &H::s_addGlobalInterpolatorLinearFloat) &&
           h->defFunction("addGlobalInterpolatorLinearVector", &H::s_addGlobalInterpolatorLinearVector) &&
           h->defFunction("removeTiming", &H::s_removeTiming) &&
           h->defFunction("getAccounts", &H::s_getAccounts) &&
           h->defFunction("createAccount", &H::s_createAccount) &&
           h->defFunction("selectAccount", &H::s_selectAccount) &&
           h->defFunction("deleteAccount", &H::s_deleteAccount) &&
           h->defFunction("saveAccounts", &H::s_saveAccounts) &&
           h->defFunction("saveAccount", &H::s_saveAccount) &&
           h->defFunction("saveAccountsInfo", &H::s_saveAccountsInfo) &&
           h->defFunction("hasCurrentAccount", &H::s_hasCurrentAccount) &&
           h->defFunction("getCurrentAccountName", &H::s_getCurrentAccountName) &&
           h->defFunction("setDefaultAccount", &H::s_setDefaultAccount) &&
           h->defFunction("getDefaultAccount", &H::s_getDefaultAccount) &&
           h->defFunction("hasDefaultAccount", &H::s_hasDefaultAccount) &&
           h->defFunction("selectDefaultAccount", &H::s_selectDefaultAccount) &&
           h->defFunction("addSetting", &H::s_addSetting) && h->defFunction("getSetting", &H::s_getSetting) &&
           h->defFunction("hasSetting", &H::s_hasSetting) &&
           h->defFunction("getSettingUInt", &H::s_getSettingUInt) &&
           h->defFunction("getSettingFloat", &H::s_getSettingFloat) &&
           h->defFunction("changeSetting", &H::s_changeSetting) &&
           h->defFunction("getAccountSetting", &H::s_getAccountSetting) &&
           h->defFunction("getAccountSettingUInt", &H::s_getAccountSettingUInt) &&
           h->defFunction("writeUserBinaryFile", &H::s_writeUserBinaryFile) &&
           h->defFunction("loadUserBinaryFile", &H::s_loadUserBinaryFile) &&
           h->defFunction("getTextByKey", &H::s_getTextByKey) &&
           h->defFunction("getTextCharCountByKey", &H::s_getTextCharCountByKey) &&
           h->defFunction("addText", &H::s_addText) &&
           h->defFunction("getLanguagePack", &H::s_getLanguagePack) &&
           h->defFunction("utf8ToUnicode", &H::s_utf8ToUnicode) &&
           h->defFunction("unicodeToUtf8", &H::s_unicodeToUtf8) &&
           h->defFunction("setParticlesEnabled", &H::s_setParticlesEnabled) &&
           h->defFunction("setVSync", &H::s_setVSync) && h->defFunction("getVSync", &H::s_getVSync) &&
           h->defFunction("setCursorMode", &H::s_setCursorMode) &&
           h->defFunction("getCursorMode", &H::s_getCursorMode) &&
           h->defFunction("setCursorIcon", &H::s_setCursorIcon) &&
           h->defFunction("setCursorPosition", &H::s_setCursorPosition) &&
           h->defFunction("isValidWindowMode", &H::s_isValidWindowMode) &&
           h->defFunction("objects", &H::s_objects) && h->defFunction("textures", &H::s_textures) &&
           h->defFunction("watchdog", &H::s_watchdog) && h->defFunction("is_class", &H::s_is_class) &&
           h->defFunction("addGlobalModule", &H::s_addGlobalModule);
}

// These functions work on their arguments alone and need no service, so they are bound without the
// holder. The chain stops at the first refusal, like the one for the holder's functions.
bool registerPlainFunctions_(ServiceProviderInterface* p)
{
    return defPlain_(p, "angle_norm", &HelperMath::angleNorm) &&
           defPlain_(p, "angle_delta_deg", &HelperMath::angleDeltaDeg) &&
           defPlain_(p, "length_v2_v2", &HelperMath::lengthV2V2) &&
           defPlain_(p, "sqrlength_v2_v2", &HelperMath::sqrLengthV2V2) &&
           defPlain_(p, "signed_angle", &HelperMath::signedAngle) &&
           defPlain_(p, "angle_length", &HelperMath::angleLength) &&
           defPlain_(p, "perp", &HelperMath::perp) && defPlain_(p, "perp_left", &HelperMath::perpLeft) &&
           defPlain_(p, "getrefcount", &getRefCount_) && defPlain_(p, "is_wrap", &isWrap_);
}
} // namespace

// Makes the holder, binds everything, and on failure goes back to the unregistered state. Since
// the pointer is null again after a failure, a later call is not turned away as a repeat.
bool registerHelperApi(ServiceProviderInterface* provider)
{
    // A second holder would overwrite the only pointer to the first one, which could then be
    // neither detached nor deleted although module functions still point to it.
    if (s_helperScriptMethod != nullptr)
    {
        LOGGER_ERROR(provider)("registerHelperApi the helper API is registered already");
        return false;
    }
    // The pointer is stored before anything is bound, because `unregisterHelperApi` finds the
    // holder through it when a registration below fails. As a result `getHelperScriptMethod`
    // already returns the holder while the binding is still going on.
    s_helperScriptMethod = new HelperScriptMethod(provider);
    // The plain functions are tried only when all the holder's functions were added. If a plain
    // one fails, the complete set of holder functions has to be detached again, while plain
    // functions added before it stay in the module.
    if (!registerHolderFunctions_(s_helperScriptMethod) || !registerPlainFunctions_(provider))
    {
        // Nothing added so far may keep the holder.
        unregisterHelperApi();
        return false;
    }
    return true;
}

// Serves both as the normal end and as the clean-up of a failed registration, so it has to cope
// with a holder of which only some functions were bound.
void unregisterHelperApi()
{
    // Makes a second call, or a call after a failed registration, do nothing.
    if (s_helperScriptMethod == nullptr)
    {
        return;
    }
    // Detaching must come before the delete. The functions outlive the holder in the module, and
    // their adapters would otherwise lead a later script call into freed memory.
    s_helperScriptMethod->detach();
    delete s_helperScriptMethod;
    // Null marks the API as unregistered: `registerHelperApi` may then run again, and
    // `getHelperScriptMethod` no longer hands out the deleted object.
    s_helperScriptMethod = nullptr;
}

// The pointer is lent, not given: this file keeps ownership. Callers have to test it for null and
// must not keep it beyond `unregisterHelperApi`.
HelperScriptMethod* getHelperScriptMethod()
{
    return s_helperScriptMethod;
}
} // namespace Ostrel
