/*
 * Carries script calls for sounds, voices and music to the sound service and the amplifier. Most
 * methods fetch their service by need_, forward the call and fall back to zero, false or nothing
 * when it is null. Playing is the involved part: play_ looks up the resource, builds a buffer and
 * a source, and hands them to a listener that owns them from then on. The listener ends in
 * discard, reached from onSoundStop, from a failed start or from the holder's destructor. The
 * holder's m_playing set records which listeners are still alive.
 */
#include "ScriptAPI/SoundScriptMethod.h"

#include "Movie/ResourceSound.h"
#include "Resources/ResourceServiceInterface.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Services/Music/AmplifierServiceInterface.h"
#include "System/SoundSystemInterface.h"

#include <vector>

namespace Ostrel
{
// Takes over what play_ has acquired: the source, the buffer and one reference on the resource. It
// must be created with new, because discard deletes it.
SoundScriptMethod::MySoundNodeListenerInterface::MySoundNodeListenerInterface(
    SoundScriptMethod* owner, ServiceProviderInterface* provider, ResourceSound* resource, uint32_t sourceId,
    SoundBufferInterface* buffer, PyObject* callback)
    : m_owner(owner), m_serviceProvider(provider), m_resource(resource), m_sourceId(sourceId),
      m_buffer(buffer), m_callback(callback)
{
    // The script may drop its own reference while the sound plays, so the listener holds one until
    // discard. Null is allowed.
    Py_XINCREF(m_callback);
    m_owner->m_playing.insert(this);
}

// The normal end of a sound: leave the list, tell the script, then free everything. The object is
// gone when this returns.
void SoundScriptMethod::MySoundNodeListenerInterface::onSoundStop()
{
    // Taken out of the holder's list first: a callback that ends the sound API must not discard this
    // listener under its own call.
    m_owner->forget_(this);
    // None from a script counts as no callback. Otherwise the callback gets one argument, the same
    // id that the play function returned.
    if (m_callback != nullptr && m_callback != Py_None)
    {
        // A raising callback is printed and cleared by the call; the clean-up runs all the same.
        Sapline::call(m_callback, "(I)", static_cast<unsigned int>(m_sourceId));
    }
    discard();
}

// The single place where a listener's holdings are given back, without calling the callback. It
// deletes the object, so a caller must not touch the listener afterwards.
void SoundScriptMethod::MySoundNodeListenerInterface::discard()
{
    // Already done when coming from onSoundStop, but still needed for a failed start and for the
    // destructor, where the listener is in the list. So forget_ has to accept one that is no
    // longer there.
    m_owner->forget_(this);
    // The source goes before its buffer; a source the sound service no longer has (its finalize destroyed
    // every source) is not asked for again.
    auto* sounds = getService<SoundServiceInterface>(m_serviceProvider);
    if (sounds != nullptr && sounds->validSoundSource(m_sourceId))
    {
        sounds->releaseSoundSource(m_sourceId);
    }
    if (m_buffer != nullptr)
    {
        m_buffer->destroy();
    }
    // Pairs with the reference that getResource took in play_.
    if (m_resource != nullptr)
    {
        m_resource->decrementReference();
    }
    // Saved in a local because the member is gone after the delete.
    PyObject* callback = m_callback;
    delete this;
    // Last: dropping the callback may run script code (a destructor) that plays or stops sounds.
    Py_XDECREF(callback);
}

// Ends the sounds that have not stopped yet. The members outlive the destructor's body, so the
// listeners can still reach m_playing through their owner.
SoundScriptMethod::~SoundScriptMethod()
{
    // A copy: each discard takes its listener out of the list.
    const std::vector<MySoundNodeListenerInterface*> playing(m_playing.begin(), m_playing.end());
    for (MySoundNodeListenerInterface* listener : playing)
    {
        listener->discard();
    }
}

// Shared by the sound and voice functions, which differ in the category, the start position and
// the name used in the log. Returns the source id, or 0 after any failure with whatever was
// acquired given back. A null position means that playback starts without a seek.
uint32_t SoundScriptMethod::play_(const char* function, const const_string& name, int category,
                                  const float* position, bool loop, PyObject* callback)
{
    auto* resources = need_<ResourceServiceInterface>(function);
    auto* sounds = need_<SoundServiceInterface>(function);
    if (resources == nullptr || sounds == nullptr)
    {
        return 0;
    }
    // Looked up first, so that a missing name or a resource of another kind gives this function's line
    // alone and takes no reference.
    ResourceReference* found = nullptr;
    // The output pointer is read only after hasResource has said yes, and a resource that is not a
    // ResourceSound is refused like a missing one.
    if (!resources->hasResource(name, &found) || dynamic_cast<ResourceSound*>(found) == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("%s: can't get resource '%s'", function, name.c_str());
        return 0;
    }
    // The reference compiles it; a failed compile logs its own line and takes no reference.
    auto* sound = static_cast<ResourceSound*>(resources->getResource(name));
    // The static_cast above relies on the dynamic_cast having passed for the same name.
    if (sound == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("%s: can't get resource '%s'", function, name.c_str());
        return 0;
    }
    SoundBufferInterface* buffer = sound->createSoundBuffer();
    if (buffer == nullptr)
    {
        // Only the reference has been taken so far, so it is all there is to give back.
        sound->decrementReference();
        LOGGER_ERROR(m_serviceProvider)("%s: can't get resource '%s'", function, name.c_str());
        return 0;
    }
    const uint32_t id = sounds->createSoundSource(true, buffer, category, sound->isStreamable());
    // Zero is the service's failure value, so it can also serve as this function's failure result
    // without clashing with a real id.
    if (id == 0)
    {
        // No listener exists yet, so buffer and reference are released by hand, in the order that
        // discard uses.
        buffer->destroy();
        sound->decrementReference();
        LOGGER_ERROR(m_serviceProvider)("%s: can't get resource '%s'", function, name.c_str());
        return 0;
    }
    sounds->setLoop(id, loop);
    // The listener owns the source, the buffer and the reference from here on: every failure below is
    // its discard.
    auto* listener = new MySoundNodeListenerInterface(this, m_serviceProvider, sound, id, buffer, callback);
    // The resource's own default; a script can change it afterwards with soundSourceSetVolume and
    // the returned id.
    const float volume = sound->getDefaultVolume();
    if (!sounds->setVolume(id, volume))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("ScriptWrapper::createSoundSource invalid %s setSourceVolume %f", name.c_str(),
         static_cast<double>(volume));
        LOGGER_ERROR(m_serviceProvider)("%s: can't get resource '%s'", function, name.c_str());
        listener->discard();
        return 0;
    }
    // Set before play, so that the listener is in place by the time the source can stop.
    sounds->setSourceListener(id, listener);
    // The seek also comes before play: soundPlayFromPosition with 1500 asks for 1500 ms first, so
    // the start of the sound is not heard.
    if (position != nullptr && !sounds->setPosMs(id, *position))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("%s: set pos '%s' '%f'", function, name.c_str(), static_cast<double>(*position));
        listener->discard();
        return 0;
    }
    if (!sounds->play(id))
    {
        // A source that never plays would never stop: it, and the listener that waits for its stop, go
        // at once.
        if (position != nullptr)
        {
            LOGGER_ERROR(m_serviceProvider)
            ("%s: play '%s' '%f'", function, name.c_str(), static_cast<double>(*position));
        }
        else
        {
            LOGGER_ERROR(m_serviceProvider)("%s: play '%s'", function, name.c_str());
        }
        listener->discard();
        return 0;
    }
    // From here the listener lives until the source stops or the holder is destroyed.
    return id;
}

// Answers whether the name is a known sound without taking a reference or compiling it. A yes is
// no promise that playing works, since play_ can still fail to compile it or to create a source.
bool SoundScriptMethod::s_hasSound(const const_string& name)
{
    auto* resources = need_<ResourceServiceInterface>("hasSound");
    // The resource service's type test, without a constant string made for the type at every call.
    ResourceReference* found = nullptr;
    // Compares the exact type name, while play_ accepts whatever dynamic_cast lets through.
    return resources != nullptr && resources->hasResource(name, &found) &&
           found->getType() == "ResourceSound";
}

bool SoundScriptMethod::s_isMute()
{
    auto* sounds = need_<SoundServiceInterface>("isMute");
    return sounds != nullptr && sounds->isMute();
}

bool SoundScriptMethod::s_isSilent()
{
    auto* sounds = need_<SoundServiceInterface>("isSilent");
    return sounds != nullptr && sounds->isSilent();
}

void SoundScriptMethod::s_soundMute(bool mute)
{
    if (auto* sounds = need_<SoundServiceInterface>("soundMute"))
    {
        sounds->mute(mute);
    }
}

void SoundScriptMethod::s_commonSetVolume(float volume)
{
    if (auto* sounds = need_<SoundServiceInterface>("commonSetVolume"))
    {
        sounds->setCommonVolume(volume);
    }
}

// Returns 0 when the service is null, the same value as a volume turned fully down.
float SoundScriptMethod::s_commonGetVolume()
{
    auto* sounds = need_<SoundServiceInterface>("commonGetVolume");
    return sounds != nullptr ? sounds->getCommonVolume() : 0.f;
}

// The returned id is what soundStop, soundSourceSetVolume and the position functions take.
uint32_t SoundScriptMethod::s_soundPlay(const const_string& name, bool loop, PyObject* callback)
{
    return play_("soundPlay", name, ESST_SOUND, nullptr, loop, callback);
}

uint32_t SoundScriptMethod::s_soundPlayFromPosition(const const_string& name, float position, bool loop,
                                                    PyObject* callback)
{
    // The address of the parameter is enough, because play_ reads it only during the call.
    return play_("soundPlayFromPosition", name, ESST_SOUND, &position, loop, callback);
}

// Frees nothing itself; the source, buffer and reference go when the listener is discarded.
void SoundScriptMethod::s_soundStop(uint32_t id)
{
    if (auto* sounds = need_<SoundServiceInterface>("soundStop"))
    {
        sounds->stop(id);
    }
}

// Acts on one source, unlike s_soundSetVolume, which takes no id. A refused volume is logged and
// the script carries on.
void SoundScriptMethod::s_soundSourceSetVolume(uint32_t id, float volume)
{
    auto* sounds = need_<SoundServiceInterface>("soundSourceSetVolume");
    if (sounds != nullptr && !sounds->setVolume(id, volume))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("SoundScriptWrapper::s_soundSourceSetVolume invalid source volume %d", id);
    }
}

float SoundScriptMethod::s_soundSourceGetVolume(uint32_t id)
{
    auto* sounds = need_<SoundServiceInterface>("soundSourceGetVolume");
    return sounds != nullptr ? sounds->getVolume(id) : 0.f;
}

void SoundScriptMethod::s_soundSetVolume(float volume)
{
    if (auto* sounds = need_<SoundServiceInterface>("soundSetVolume"))
    {
        sounds->setSoundVolume(volume);
    }
}

float SoundScriptMethod::s_soundGetVolume()
{
    auto* sounds = need_<SoundServiceInterface>("soundGetVolume");
    return sounds != nullptr ? sounds->getSoundVolume() : 0.f;
}

float SoundScriptMethod::s_soundGetPosition(uint32_t id)
{
    auto* sounds = need_<SoundServiceInterface>("soundGetPosition");
    return sounds != nullptr ? sounds->getPosMs(id) : 0.f;
}

void SoundScriptMethod::s_soundSetPosition(uint32_t id, float position)
{
    if (auto* sounds = need_<SoundServiceInterface>("soundSetPosition"))
    {
        sounds->setPosMs(id, position);
    }
}

void SoundScriptMethod::s_musicPlayList(const const_string& name)
{
    if (auto* amplifier = need_<AmplifierServiceInterface>("musicPlayList"))
    {
        amplifier->playPlaylist(name);
    }
}

void SoundScriptMethod::s_resetPlayList()
{
    if (auto* amplifier = need_<AmplifierServiceInterface>("resetPlayList"))
    {
        amplifier->resetPlayList();
    }
}

void SoundScriptMethod::s_musicPlayTrack(const const_string& name, int index, bool loop)
{
    auto* amplifier = need_<AmplifierServiceInterface>("musicPlayTrack");
    if (amplifier == nullptr)
    {
        return;
    }
    // The check must come before the cast below, where -1 would turn into 4294967295. Index 0 and
    // up pass unchanged, and no upper bound is tested here.
    if (index < 0)
    {
        // Made unsigned it would name a track far past any playlist's end.
        LOGGER_ERROR(m_serviceProvider)("musicPlayTrack: playlist '%s' has no track %d", name.c_str(), index);
        return;
    }
    amplifier->playTrack(name, static_cast<uint32_t>(index), loop);
}

uint32_t SoundScriptMethod::s_musicGetNumTracks()
{
    auto* amplifier = need_<AmplifierServiceInterface>("musicGetNumTracks");
    return amplifier != nullptr ? amplifier->getNumTracks() : 0;
}

// Sets the sound service's music volume. It shares its script name with s_musicSetVolumeAmplifier,
// which is bound later and takes its place in the module.
void SoundScriptMethod::s_musicSetVolume(float volume)
{
    if (auto* sounds = need_<SoundServiceInterface>("musicSetVolume"))
    {
        sounds->setMusicVolume(volume);
    }
}

float SoundScriptMethod::s_musicGetVolume()
{
    auto* sounds = need_<SoundServiceInterface>("musicGetVolume");
    return sounds != nullptr ? sounds->getMusicVolume() : 0.f;
}

void SoundScriptMethod::s_musicStop()
{
    if (auto* amplifier = need_<AmplifierServiceInterface>("musicStop"))
    {
        amplifier->stop();
    }
}

void SoundScriptMethod::s_musicPause()
{
    if (auto* amplifier = need_<AmplifierServiceInterface>("musicPause"))
    {
        amplifier->pause();
    }
}

void SoundScriptMethod::s_musicResume()
{
    if (auto* amplifier = need_<AmplifierServiceInterface>("musicResume"))
    {
        amplifier->resume();
    }
}

void SoundScriptMethod::s_musicShuffle(const const_string& name)
{
    if (auto* amplifier = need_<AmplifierServiceInterface>("musicShuffle"))
    {
        amplifier->shuffle(name);
    }
}

// Returns a reference, so both branches must name an object that outlives the call; a temporary in
// either would leave the caller with a dangling one.
const const_string& SoundScriptMethod::s_musicGetPlaying()
{
    auto* amplifier = need_<AmplifierServiceInterface>("musicGetPlaying");
    return amplifier != nullptr ? amplifier->getPlaying() : const_string::none();
}

// Works on the amplifier and not on the sound service. Its lookup uses the name "musicSetVolume"
// because that is what the script called.
void SoundScriptMethod::s_musicSetVolumeAmplifier(float volume)
{
    if (auto* amplifier = need_<AmplifierServiceInterface>("musicSetVolume"))
    {
        amplifier->setVolume(volume);
    }
}

float SoundScriptMethod::s_musicGetPosMs()
{
    auto* amplifier = need_<AmplifierServiceInterface>("musicGetPosMs");
    return amplifier != nullptr ? amplifier->getPosMs() : 0.f;
}

void SoundScriptMethod::s_musicSetPosMs(float position)
{
    if (auto* amplifier = need_<AmplifierServiceInterface>("musicSetPosMs"))
    {
        amplifier->setPosMs(position);
    }
}

// The same path as soundPlay, but the source is created in the ESST_VOICE category.
uint32_t SoundScriptMethod::s_voicePlay(const const_string& name, bool loop, PyObject* callback)
{
    return play_("voicePlay", name, ESST_VOICE, nullptr, loop, callback);
}

void SoundScriptMethod::s_voiceStop(uint32_t id)
{
    if (auto* sounds = need_<SoundServiceInterface>("voiceStop"))
    {
        sounds->stop(id);
    }
}

// Takes no id: it sets the service's voice volume, while a single voice can be changed through
// soundSourceSetVolume with its id.
void SoundScriptMethod::s_voiceSetVolume(float volume)
{
    if (auto* sounds = need_<SoundServiceInterface>("voiceSetVolume"))
    {
        sounds->setVoiceVolume(volume);
    }
}

float SoundScriptMethod::s_voiceGetVolume()
{
    auto* sounds = need_<SoundServiceInterface>("voiceGetVolume");
    return sounds != nullptr ? sounds->getVoiceVolume() : 0.f;
}
} // namespace Ostrel
