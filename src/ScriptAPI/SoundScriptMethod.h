#pragma once

// The engine-side bodies of the sound, voice and music functions of the engine module "Ostrel": one holder
// whose member functions `registerSoundApi` binds as module functions. They reach the sound service, the
// music amplifier and the resource service by key; a service that is not registered gives one error line
// naming the function and the service, and the function's failure value.
//
// The three play functions start a sound source of their own with a listener that, when the source stops,
// calls the script's callback with the source id and then frees what the sound took: the source, its
// buffer, the resource's reference and the callback's reference.

#include "Kernel/Core/ConstString.h"
#include "ScriptAPI/ScriptFunctionNames.h"
#include "Services/SoundServiceInterface.h"

#include <Python.h>

#include <cstdint>
#include <set>

namespace Ostrel
{
using Tolvex::const_string;

class ResourceSound;
class SoundBufferInterface;

class SoundScriptMethod
{
public:
    // One sound started by a play function: it holds one reference on the resource, owns the buffer and
    // holds one reference on the callback (None allowed). It is bound to its source and deletes itself
    // when the source stops.
    class MySoundNodeListenerInterface final : public SoundNodeListenerInterface
    {
    public:
        MySoundNodeListenerInterface(SoundScriptMethod* owner, ServiceProviderInterface* provider,
                                     ResourceSound* resource, uint32_t sourceId, SoundBufferInterface* buffer,
                                     PyObject* callback);
        MySoundNodeListenerInterface(const MySoundNodeListenerInterface&) = delete;
        MySoundNodeListenerInterface& operator=(const MySoundNodeListenerInterface&) = delete;

        void onSoundPause() override {}
        // Calls the callback with the source id (a script error is printed and cleared), then frees
        // everything and deletes the listener.
        void onSoundStop() override;

        // Frees the source, the buffer and both references without calling the callback, and deletes the
        // listener.
        void discard();

    private:
        ~MySoundNodeListenerInterface() = default;

        SoundScriptMethod* m_owner;
        ServiceProviderInterface* m_serviceProvider;
        ResourceSound* m_resource;
        uint32_t m_sourceId;
        SoundBufferInterface* m_buffer;
        PyObject* m_callback;
    };

    explicit SoundScriptMethod(ServiceProviderInterface* provider) : m_serviceProvider(provider) {}
    // Discards the sounds still playing (no callback is called): run while the sound service and the
    // interpreter still stand.
    ~SoundScriptMethod();
    SoundScriptMethod(const SoundScriptMethod&) = delete;
    SoundScriptMethod& operator=(const SoundScriptMethod&) = delete;

    ServiceProviderInterface* getServiceProvider() const { return m_serviceProvider; }

    // Adds the member as the module function `name`; false, with one line, when refused.
    template <class M> bool defFunction(const char* name, M member)
    {
        return m_functions.def(m_serviceProvider, "SoundScriptMethod", name, this, member);
    }
    // Takes this holder away from every module function bound to it.
    void detach() { m_functions.detach(); }

    // The sounds started by the play functions that have not stopped yet.
    size_t getPlayingCount() const { return m_playing.size(); }

    bool s_hasSound(const const_string& name);
    bool s_isMute();
    bool s_isSilent();
    void s_soundMute(bool mute);
    void s_commonSetVolume(float volume);
    float s_commonGetVolume();
    // The id of a sound source that plays the resource in the sound category, or 0 with one line.
    uint32_t s_soundPlay(const const_string& name, bool loop, PyObject* callback);
    // The same, from the position in milliseconds.
    uint32_t s_soundPlayFromPosition(const const_string& name, float position, bool loop, PyObject* callback);
    void s_soundStop(uint32_t id);
    void s_soundSourceSetVolume(uint32_t id, float volume);
    float s_soundSourceGetVolume(uint32_t id);
    void s_soundSetVolume(float volume);
    float s_soundGetVolume();
    float s_soundGetPosition(uint32_t id);
    void s_soundSetPosition(uint32_t id, float position);
    void s_musicPlayList(const const_string& name);
    void s_resetPlayList();
    // A negative index is refused with a line; an index past the playlist's tracks plays nothing (the
    // amplifier's line).
    void s_musicPlayTrack(const const_string& name, int index, bool loop);
    uint32_t s_musicGetNumTracks();
    // The sound service's music volume, set directly.
    void s_musicSetVolume(float volume);
    float s_musicGetVolume();
    void s_musicStop();
    void s_musicPause();
    void s_musicResume();
    void s_musicShuffle(const const_string& name);
    const const_string& s_musicGetPlaying();
    // The music volume through the amplifier.
    void s_musicSetVolumeAmplifier(float volume);
    float s_musicGetPosMs();
    void s_musicSetPosMs(float position);
    // The id of a sound source that plays the resource in the voice category, or 0 with one line.
    uint32_t s_voicePlay(const const_string& name, bool loop, PyObject* callback);
    void s_voiceStop(uint32_t id);
    void s_voiceSetVolume(float volume);
    float s_voiceGetVolume();

private:
    template <class Interface> Interface* need_(const char* function) const
    {
        return needService<Interface>(m_serviceProvider, function);
    }

    // Steps shared by the play functions: the source of the resource with its loop, volume and listener
    // bound, or 0 with the function's line (everything taken is given back then). `position` is set
    // before the source plays when given.
    uint32_t play_(const char* function, const const_string& name, int category, const float* position,
                   bool loop, PyObject* callback);
    void forget_(MySoundNodeListenerInterface* listener) { m_playing.erase(listener); }

    ServiceProviderInterface* m_serviceProvider;
    ScriptFunctionNames m_functions;
    std::set<MySoundNodeListenerInterface*> m_playing;
};
} // namespace Ostrel
