/*
 * Creates the single sound script holder, binds its methods as module functions and later takes it
 * down again. The static pointer is the only state: non-null means registered, and registration,
 * shutdown and the getter all go by it. Registration and unregistration must alternate, because a
 * second registration is refused while a holder exists.
 */
#include "ScriptAPI/ScriptSoundApi.h"

#include "Kernel/Log/Logger.h"
#include "ScriptAPI/SoundScriptMethod.h"

namespace Ostrel
{
namespace
{
// The one holder of the registered sound API; the adapters keep plain pointers to it.
SoundScriptMethod* s_soundScriptMethod = nullptr;
} // namespace

bool registerSoundApi(ServiceProviderInterface* provider)
{
    // The test is on the holder and not on success, so after a failed registration a new attempt
    // is also refused until unregisterSoundApi has run.
    if (s_soundScriptMethod != nullptr)
    {
        LOGGER_ERROR(provider)("registerSoundApi the sound API is registered already");
        return false;
    }
    // Stored before the first binding, so that a chain that breaks halfway still leaves
    // unregisterSoundApi a holder to detach and delete.
    s_soundScriptMethod = new SoundScriptMethod(provider);
    SoundScriptMethod* h = s_soundScriptMethod;
    using S = SoundScriptMethod;
    // The order matters for "musicSetVolume": the later binding wins, so moving the amplifier's
    // line above the sound service's would change which volume scripts set.
    return h->defFunction("hasSound", &S::s_hasSound) && h->defFunction("isMute", &S::s_isMute) &&
           h->defFunction("isSilent", &S::s_isSilent) && h->defFunction("soundMute", &S::s_soundMute) &&
           h->defFunction("commonSetVolume", &S::s_commonSetVolume) &&
           h->defFunction("commonGetVolume", &S::s_commonGetVolume) &&
           h->defFunction("soundPlay", &S::s_soundPlay) &&
           h->defFunction("soundPlayFromPosition", &S::s_soundPlayFromPosition) &&
           h->defFunction("soundStop", &S::s_soundStop) &&
           h->defFunction("soundSourceSetVolume", &S::s_soundSourceSetVolume) &&
           h->defFunction("soundSourceGetVolume", &S::s_soundSourceGetVolume) &&
           h->defFunction("soundSetVolume", &S::s_soundSetVolume) &&
           h->defFunction("soundGetVolume", &S::s_soundGetVolume) &&
           h->defFunction("soundGetPosition", &S::s_soundGetPosition) &&
           h->defFunction("soundSetPosition", &S::s_soundSetPosition) &&
           h->defFunction("musicPlayList", &S::s_musicPlayList) &&
           h->defFunction("resetPlayList", &S::s_resetPlayList) &&
           h->defFunction("musicPlayTrack", &S::s_musicPlayTrack) &&
           h->defFunction("musicGetNumTracks", &S::s_musicGetNumTracks) &&
           // The sound service's music volume, replaced in the module by the amplifier's below.
           h->defFunction("musicSetVolume", &S::s_musicSetVolume) &&
           h->defFunction("musicGetVolume", &S::s_musicGetVolume) &&
           h->defFunction("musicStop", &S::s_musicStop) && h->defFunction("musicPause", &S::s_musicPause) &&
           h->defFunction("musicResume", &S::s_musicResume) &&
           h->defFunction("musicShuffle", &S::s_musicShuffle) &&
           h->defFunction("musicGetPlaying", &S::s_musicGetPlaying) &&
           h->defFunction("musicSetVolume", &S::s_musicSetVolumeAmplifier) &&
           h->defFunction("musicGetPosMs", &S::s_musicGetPosMs) &&
           h->defFunction("musicSetPosMs", &S::s_musicSetPosMs) &&
           h->defFunction("voicePlay", &S::s_voicePlay) && h->defFunction("voiceStop", &S::s_voiceStop) &&
           h->defFunction("voiceSetVolume", &S::s_voiceSetVolume) &&
           h->defFunction("voiceGetVolume", &S::s_voiceGetVolume);
}

void unregisterSoundApi()
{
    if (s_soundScriptMethod == nullptr)
    {
        return;
    }
    // Detached first, because the bound functions hold plain pointers to the holder and must let
    // go of them before its memory is freed.
    s_soundScriptMethod->detach();
    // The destructor discards the sounds that are still playing and needs the sound service to
    // release their sources.
    delete s_soundScriptMethod;
    // Cleared so that a second call returns at the check above and registerSoundApi can make a new
    // holder.
    s_soundScriptMethod = nullptr;
}

// The holder stays owned here; a caller must not delete it or keep the pointer past
// unregisterSoundApi.
SoundScriptMethod* getSoundScriptMethod()
{
    return s_soundScriptMethod;
}
} // namespace Ostrel
