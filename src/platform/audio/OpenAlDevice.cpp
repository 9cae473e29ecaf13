/*
 * Plays clips through OpenAL, with Impl owning the device, the context, the sources and a cache of
 * buffers. SetClip asks BufferFor for the clip's buffer, which uploads the samples on first use
 * and shares the buffer between voices after that. Voices hold their clips strongly and the cache
 * holds them weakly, so Update can free the buffers of clips that have gone. CreateOpenAlDevice
 * falls back to the null device when the output can't be opened. Failures to get a source or a
 * buffer are logged once each per device, and the voice or clip is then silent.
 */
#include "platform/audio/OpenAlDevice.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/audio/NullAudioDevice.h"

namespace zv {

namespace {

// The game asks for up to ~4 while revving; far beyond that is a bug upstream, not a sound.
constexpr float kMaxPitch = 64.0f;

float SafePitch(float pitch) {
  // Checked before the clamp, which would let NaN through; finite values are limited, so -2
  // becomes 0 and 100 becomes 64.
  if (!std::isfinite(pitch)) return 1.0f;
  return std::clamp(pitch, 0.0f, kMaxPitch);
}

// NaN, infinite and negative volumes all become silence. There is no upper limit here.
float SafeVolume(float volume) { return std::isfinite(volume) && volume > 0 ? volume : 0.0f; }

// BufferFor knows a mono and a stereo format only, so other channel counts must be turned away
// first.
bool Playable(const AudioClip& clip) {
  return clip.sampleRate > 0 && (clip.channels == 1 || clip.channels == 2) && clip.FrameCount() > 0;
}

}  // namespace

struct OpenAlDevice::Impl {
  struct VoiceData {
    ALuint source = 0;
    std::shared_ptr<const AudioClip> clip;
    // False when the clip was missing, unplayable or failed to upload; Play checks this rather
    // than the clip.
    bool hasBuffer = false;
    // Kept as requested while muted, so that unmuting brings back the latest volume.
    float volume = 1;
    bool muted = false;
  };
  struct BufferEntry {
    std::weak_ptr<const AudioClip> clip;
    ALuint buffer = 0;
  };

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::string deviceName;
  Log* log = nullptr;
  std::map<Voice, VoiceData> voices;
  // Keyed by address; the weak_ptr tells a live clip from a dead one whose address was reused.
  std::unordered_map<const AudioClip*, BufferEntry> buffers;
  Voice nextVoice = 1;
  // These two flags stay set for the life of the device, so a repeating failure doesn't flood the
  // log.
  bool reportedNoSource = false;
  bool reportedNoBuffer = false;

  // The order matters: OpenAL refuses to delete a buffer that is still attached to a source, so
  // the sources go first. Sources and buffers need the current context, and the context needs its
  // device.
  ~Impl() {
    for (auto& [id, v] : voices) {
      alSourceStop(v.source);
      alSourcei(v.source, AL_BUFFER, 0);
      alDeleteSources(1, &v.source);
    }
    for (auto& [ptr, b] : buffers) alDeleteBuffers(1, &b.buffer);
    // A context must not be current when it is destroyed.
    alcMakeContextCurrent(nullptr);
    if (context) alcDestroyContext(context);
    // Closing the device is what finishes a wave-file writer's header.
    if (device) alcCloseDevice(device);
  }

  VoiceData* Find(Voice voice) {
    auto it = voices.find(voice);
    return it == voices.end() ? nullptr : &it->second;
  }

  const VoiceData* Find(Voice voice) const {
    auto it = voices.find(voice);
    return it == voices.end() ? nullptr : &it->second;
  }

  // 0 when the clip can't be played; the caller then leaves the source without a buffer.
  ALuint BufferFor(const std::shared_ptr<const AudioClip>& clip) {
    if (!clip || !Playable(*clip)) return 0;
    auto it = buffers.find(clip.get());
    if (it != buffers.end()) {
      // A live entry at this address is the same clip. Its samples were copied at upload, so
      // changing them later would not be heard.
      if (!it->second.clip.expired()) return it->second.buffer;
      // The old clip is gone and a new one sits at its address; reusing the entry would play the
      // wrong sound.
      alDeleteBuffers(1, &it->second.buffer);
      buffers.erase(it);
    }
    // OpenAL holds an error until it is read, so an older one is cleared here to keep it from
    // being blamed on the next call.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return ReportNoBuffer(clip->name);
    const ALenum format = clip->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // OpenAL copies the samples. The size is in bytes and counts both channels: 100 stereo frames
    // are 200 samples, or 400 bytes.
    alBufferData(buffer, format, clip->samples.data(),
                 static_cast<ALsizei>(clip->samples.size() * sizeof(std::int16_t)),
                 clip->sampleRate);
    if (alGetError() != AL_NO_ERROR) {
      // Nothing is cached on failure, so the next SetClip with this clip tries the upload again.
      alDeleteBuffers(1, &buffer);
      return ReportNoBuffer(clip->name);
    }
    buffers[clip.get()] = BufferEntry{clip, buffer};
    return buffer;
  }

  ALuint ReportNoBuffer(const std::string& clipName) {
    if (!reportedNoBuffer && log) log->Error("Audio: could not load clip " + clipName);
    reportedNoBuffer = true;
    return 0;
  }

  // A dead clip's buffer can't be attached anywhere: every voice holds its clip alive.
  void FreeUnusedBuffers() {
    for (auto it = buffers.begin(); it != buffers.end();) {
      if (it->second.clip.expired()) {
        alDeleteBuffers(1, &it->second.buffer);
        // erase returns the next entry, so the loop advances only in the other branch.
        it = buffers.erase(it);
      } else {
        ++it;
      }
    }
  }

  void ApplyGain(const VoiceData& v) {
    // Mute is done through gain, which leaves the source running and its position moving.
    alSourcef(v.source, AL_GAIN, v.muted ? 0.0f : SafeVolume(v.volume));
  }
};

OpenAlDevice::OpenAlDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OpenAlDevice::~OpenAlDevice() = default;

AudioDevice::Voice OpenAlDevice::CreateVoice() {
  // Clears any older error so that the check below sees only the result of alGenSources.
  alGetError();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    if (!impl_->reportedNoSource && impl_->log) impl_->log->Error("Audio: out of voices");
    impl_->reportedNoSource = true;
    return 0;
  }
  // Ids start at 1 and are separate from AL source names, so 0 stays free to mean no voice.
  const Voice v = impl_->nextVoice++;
  impl_->voices[v] = Impl::VoiceData{source};
  return v;
}

void OpenAlDevice::DestroyVoice(Voice voice) {
  auto it = impl_->voices.find(voice);
  if (it == impl_->voices.end()) return;
  alSourceStop(it->second.source);
  // Detaching lets the buffer be deleted later. It stays cached after the voice is gone, until
  // Update finds its clip expired.
  alSourcei(it->second.source, AL_BUFFER, 0);
  alDeleteSources(1, &it->second.source);
  impl_->voices.erase(it);
}

void OpenAlDevice::SetClip(Voice voice, std::shared_ptr<const AudioClip> clip) {
  Impl::VoiceData* v = impl_->Find(voice);
  if (!v) return;
  // OpenAL won't change the buffer of a playing or paused source, so the source is stopped first.
  alSourceStop(v->source);
  const ALuint buffer = impl_->BufferFor(clip);
  // A buffer of 0 detaches the previous one, so an unplayable clip can't leave the old sound in
  // place.
  alSourcei(v->source, AL_BUFFER, static_cast<ALint>(buffer));
  v->hasBuffer = buffer != 0;
  // Replaced only after the old buffer is detached, which keeps the rule that FreeUnusedBuffers
  // depends on.
  v->clip = std::move(clip);
}

void OpenAlDevice::SetPitch(Voice voice, float pitch) {
  if (Impl::VoiceData* v = impl_->Find(voice)) alSourcef(v->source, AL_PITCH, SafePitch(pitch));
}

void OpenAlDevice::SetVolume(Voice voice, float volume) {
  if (Impl::VoiceData* v = impl_->Find(voice)) {
    v->volume = volume;
    impl_->ApplyGain(*v);
  }
}

void OpenAlDevice::SetMuted(Voice voice, bool muted) {
  if (Impl::VoiceData* v = impl_->Find(voice)) {
    v->muted = muted;
    impl_->ApplyGain(*v);
  }
}

void OpenAlDevice::SetLoop(Voice voice, bool loop) {
  if (Impl::VoiceData* v = impl_->Find(voice)) {
    alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  }
}

void OpenAlDevice::Play(Voice voice) {
  // alSourcePlay already resumes a paused source and restarts a playing or stopped one.
  Impl::VoiceData* v = impl_->Find(voice);
  if (v && v->hasBuffer) alSourcePlay(v->source);
}

void OpenAlDevice::Pause(Voice voice) {
  if (Impl::VoiceData* v = impl_->Find(voice)) alSourcePause(v->source);
}

void OpenAlDevice::Stop(Voice voice) {
  if (Impl::VoiceData* v = impl_->Find(voice)) alSourceStop(v->source);
}

bool OpenAlDevice::IsPlaying(Voice voice) const {
  const Impl::VoiceData* v = impl_->Find(voice);
  if (!v) return false;
  // Starts as stopped, so a query that writes nothing reads as not playing.
  ALint state = AL_STOPPED;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void OpenAlDevice::Update(double realSeconds) {
  (void)realSeconds;  // OpenAL mixes on its own thread
  // Frees buffers once per call rather than when a clip dies, so BufferCount can include dead
  // clips until the next Update.
  impl_->FreeUnusedBuffers();
}

std::string OpenAlDevice::Name() const { return "openal: " + impl_->deviceName; }

int OpenAlDevice::BufferCount() const { return static_cast<int>(impl_->buffers.size()); }

std::unique_ptr<AudioDevice> CreateOpenAlDevice(Log& log) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    log.Info("Audio: no sound device, running silent");
    return std::make_unique<NullAudioDevice>();
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  // Both a missing context and one that can't be made current end here, so the context is
  // destroyed only if it exists, and before its device.
  if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    log.Info("Audio: the sound device would not start, running silent");
    return std::make_unique<NullAudioDevice>();
  }
  // From here on Impl's destructor releases the device and the context.
  auto impl = std::make_unique<OpenAlDevice::Impl>();
  impl->device = device;
  impl->context = context;
  impl->log = &log;
  const ALCchar* name = nullptr;
  // This extension's specifier gives the fuller device name; the plain one below is used when it
  // is absent or empty.
  if (alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT")) {
    name = alcGetString(device, ALC_ALL_DEVICES_SPECIFIER);
  }
  if (!name || !*name) name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  impl->deviceName = name ? name : "default";
  // Sounds are not placed in the world: every voice plays at full level, centred.
  alDistanceModel(AL_NONE);
  log.Info("Audio: openal: " + impl->deviceName);
  return std::make_unique<OpenAlDevice>(std::move(impl));
}

}  // namespace zv
