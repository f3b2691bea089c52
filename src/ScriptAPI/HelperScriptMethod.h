#pragma once

// The engine-side bodies of the helper functions of the engine module "Ostrel": random numbers, float and
// angle math, polygon and box tests, clocks, timed linear interpolators with script callbacks, the player
// accounts with their settings and save files, localised texts, the application's switches and a few
// diagnostics of the binding layer. One holder object whose member functions the helper API binds as
// module functions; the binding layer checks the arity and converts every argument and the result.
//
// Services are reached by their keys through the service provider; one that is not registered (yet: the
// account service and the player exist only from the game's initialisation) gives one error line naming
// the function and the service, and the function's failure value. Every script object answered carries
// one reference for the caller.

#include "Kernel/Core/ConstString.h"
#include "Kernel/Values/Math.h"
#include "Kernel/Values/Params.h"
#include "Kernel/Values/Polygon.h"
#include "ScriptAPI/ScriptFunctionNames.h"

#include <cstdint>
#include <string>
#include <vector>

struct _object;
using PyObject = _object;

namespace Ostrel
{
using Tolvex::const_string;

class AccountInterface;
class TimingManagerInterface;

class HelperScriptMethod final
{
public:
    explicit HelperScriptMethod(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}
    HelperScriptMethod(const HelperScriptMethod&) = delete;
    HelperScriptMethod& operator=(const HelperScriptMethod&) = delete;

    // The service of the interface's key; null after the line naming the function and the service.
    template <class Interface> Interface* need(const char* function) const
    {
        return needService<Interface>(m_serviceProvider, function);
    }
    // Adds the member as the module function `name` of the current module, remembered for `detach`; false,
    // with one line, when the binding layer refused it.
    template <class M> bool defFunction(const char* name, M member)
    {
        return m_functions.def(m_serviceProvider, "HelperScriptMethod", name, this, member);
    }
    // Takes this holder away from every module function bound to it. Run before the holder is deleted.
    void detach() { m_functions.detach(); }

    // --- Random numbers: a 15-bit draw of the engine's generator over 32768 ---
    int s_rand(int n);
    int s_randf(float x);
    int s_range_rand(int a, int b);
    int s_range_randf(float a, float b);

    // --- Float math in single precision ---
    float s_sqrtf(float x);
    float s_absf(float x);
    float s_cosf(float x);
    float s_sinf(float x);
    float s_tanf(float x);
    float s_acosf(float x);
    float s_atanf(float x);

    // --- Vectors and angles ---
    gx::vec2f s_direction(const gx::vec2f& from, const gx::vec2f& to);
    gx::vec2f s_norm_v2(const gx::vec2f& v);
    float s_angle_between_two_vectors(const gx::vec2f& a, const gx::vec2f& b);
    PyObject* s_angle_correct_interpolate_from_to(float from, float to);
    gx::vec2f s_projectionPointToLine(const gx::vec2f& point, const gx::vec2f& a, const gx::vec2f& b);

    // --- Polygons and boxes ---
    bool s_isPointInsidePolygon(const gx::vec2f& point, const Polygon& polygon);
    bool s_intersectsBoxes(const gx::vec2f& aMin, const gx::vec2f& aMax, const gx::vec2f& bMin,
                           const gx::vec2f& bMax);
    PyObject* s_getPolygonPoints(const Polygon& polygon);

    // --- Clocks ---
    unsigned long s_getTimeMs();
    unsigned long s_getTime();
    uint32_t s_getDate();
    std::string s_getTimeString();

    // --- Timed interpolators on the player's scene timing manager ---
    uint32_t s_addInterpolatorLinearFloat(float time, float from, float to, PyObject* cb);
    uint32_t s_addInterpolatorLinearVector(float time, const gx::vec2f& from, const gx::vec2f& to,
                                           PyObject* cb);
    uint32_t s_addGlobalInterpolatorLinearFloat(float time, float from, float to, PyObject* cb);
    uint32_t s_addGlobalInterpolatorLinearVector(float time, const gx::vec2f& from, const gx::vec2f& to,
                                                 PyObject* cb);
    void s_removeTiming(uint32_t id);

    // --- Accounts ---
    TVectorWString s_getAccounts();
    PyObject* s_createAccount();
    void s_selectAccount(const std::wstring& id);
    void s_deleteAccount(const std::wstring& id);
    void s_saveAccounts();
    // The account service writes everything at its finalize and on "saveAccounts".
    void s_saveAccount() {}
    void s_saveAccountsInfo() {}
    bool s_hasCurrentAccount();
    const std::wstring& s_getCurrentAccountName();
    void s_setDefaultAccount(const std::wstring& id);
    const std::wstring& s_getDefaultAccount();
    bool s_hasDefaultAccount();
    bool s_selectDefaultAccount();

    // --- Settings of the current account, and of an account by id ---
    void s_addSetting(const const_string& key, const std::wstring& value, PyObject* cb);
    PyObject* s_getSetting(const const_string& key);
    bool s_hasSetting(const const_string& key);
    PyObject* s_getSettingUInt(const const_string& key);
    PyObject* s_getSettingFloat(const const_string& key);
    bool s_changeSetting(const const_string& key, const std::wstring& value);
    PyObject* s_getAccountSetting(const std::wstring& id, const const_string& key);
    PyObject* s_getAccountSettingUInt(const std::wstring& id, const const_string& key);

    // --- User binary files of the current account ---
    bool s_writeUserBinaryFile(const std::wstring& name, const TBlobject& data);
    PyObject* s_loadUserBinaryFile(const std::wstring& name);

    // --- Texts ---
    std::wstring s_getTextByKey(const const_string& key);
    uint32_t s_getTextCharCountByKey(const const_string& key);
    bool s_addText(const const_string& key, const std::wstring& text, const const_string& font,
                   float charOffset, float lineOffset);
    const const_string& s_getLanguagePack();
    std::wstring s_utf8ToUnicode(const std::string& text);
    std::string s_unicodeToUtf8(const std::wstring& text);

    // --- The application and the cursor ---
    void s_setParticlesEnabled(bool enabled);
    void s_setVSync(bool vsync);
    bool s_getVSync();
    void s_setCursorMode(bool mode);
    bool s_getCursorMode();
    bool s_setCursorIcon(const const_string& name);
    void s_setCursorPosition(const gx::vec2f& point);
    bool s_isValidWindowMode() { return true; }

    // --- Script objects and diagnostics ---
    PyObject* s_objects();
    PyObject* s_textures();
    float s_watchdog(const std::string&) { return 0.f; }
    bool s_is_class(PyObject* object);
    void s_addGlobalModule(const std::string& name, PyObject* object);

private:
    uint32_t addInterpolatorFloat_(const char* function, bool global, float time, float from, float to,
                                   PyObject* cb);
    uint32_t addInterpolatorVector_(const char* function, bool global, float time, const gx::vec2f& from,
                                    const gx::vec2f& to, PyObject* cb);
    // The player's scene timing manager, or null after a line.
    TimingManagerInterface* timingManager_(const char* function) const;
    // False, after the service's line, without the account service; else true with the current account
    // (null without one: the caller writes its own line).
    bool currentAccount_(const char* function, AccountInterface*& out) const;

    ServiceProviderInterface* m_serviceProvider;
    ScriptFunctionNames m_functions;
};
} // namespace Ostrel
