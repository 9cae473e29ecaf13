/*
 * Simulates playback without output: each voice is a State in a map, and Update moves its position
 * by the frame time. Calls for an unknown voice do nothing or read a default State. The recording
 * device logs a request and also runs the null behaviour, so its voices change state just as the
 * silent ones do. Its log holds what was asked for, even when the request had no effect.
 */
#include "platform/audio/NullAudioDevice.h"

#include <cmath>

namespace zv {

namespace {

// Play starts nothing without this, so a playing voice has a clip with a length above zero, which
// Update relies on.
bool HasFrames(const std::shared_ptr<const AudioClip>& clip) {
  return clip && clip->sampleRate > 0 && clip->FrameCount() > 0;
}

}  // namespace

NullAudioDevice::State* NullAudioDevice::Find(Voice voice) {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

const NullAudioDevice::State& NullAudioDevice::VoiceState(Voice voice) const {
  // Static, so the returned reference stays valid after the call.
  static const State kNoVoice;
  auto it = voices_.find(voice);
  return it == voices_.end() ? kNoVoice : it->second;
}

NullAudioDevice::Voice NullAudioDevice::CreateVoice() {
  // Ids count up and aren't reused after DestroyVoice, so a stale id can't reach a newer voice.
  const Voice v = nextVoice_++;
  voices_[v] = State{};
  return v;
}

void NullAudioDevice::DestroyVoice(Voice voice) { voices_.erase(voice); }

void NullAudioDevice::SetClip(Voice voice, std::shared_ptr<const AudioClip> clip) {
  State* s = Find(voice);
  if (!s) return;
  s->clip = std::move(clip);
  // A new clip doesn't inherit playback: the voice stays stopped until the next Play.
  s->playing = s->paused = false;
  s->positionSeconds = 0;
}

void NullAudioDevice::SetPitch(Voice voice, float pitch) {
  if (State* s = Find(voice)) s->pitch = pitch;
}

void NullAudioDevice::SetVolume(Voice voice, float volume) {
  if (State* s = Find(voice)) s->volume = volume;
}

void NullAudioDevice::SetMuted(Voice voice, bool muted) {
  if (State* s = Find(voice)) s->muted = muted;
}

void NullAudioDevice::SetLoop(Voice voice, bool loop) {
  if (State* s = Find(voice)) s->loop = loop;
}

void NullAudioDevice::Play(Voice voice) {
  State* s = Find(voice);
  if (!s || !HasFrames(s->clip)) return;
  // Only a paused voice keeps its position; a playing or stopped one starts over.
  if (!s->paused) s->positionSeconds = 0;
  s->playing = true;
  s->paused = false;
  ++s->plays;
}

void NullAudioDevice::Pause(Voice voice) {
  State* s = Find(voice);
  if (!s || !s->playing) return;  // pausing a stopped voice leaves it stopped
  s->playing = false;
  s->paused = true;
}

void NullAudioDevice::Stop(Voice voice) {
  State* s = Find(voice);
  if (!s) return;
  s->playing = s->paused = false;
  s->positionSeconds = 0;
}

bool NullAudioDevice::IsPlaying(Voice voice) const { return VoiceState(voice).playing; }

void NullAudioDevice::Update(double realSeconds) {
  // Written as a negation so that NaN is turned away along with zero and negative times.
  if (!(realSeconds > 0)) return;
  for (auto& [voice, s] : voices_) {
    if (!s.playing) continue;
    const double length = s.clip->LengthSeconds();
    // An unusable or zero pitch freezes the position, and the voice goes on counting as playing.
    const double pitch = std::isfinite(s.pitch) && s.pitch > 0 ? s.pitch : 0.0;
    s.positionSeconds += realSeconds * pitch;
    if (s.positionSeconds < length) continue;
    if (s.loop) {
      // Keeps the overshoot, even across several loops: position 5.5 in a 2 second clip becomes
      // 1.5.
      s.positionSeconds = std::fmod(s.positionSeconds, length);
    } else {
      s.playing = false;
      // Rewound like a stopped voice, so the next Play starts from the beginning.
      s.positionSeconds = 0;
    }
  }
}

void RecordingAudioDevice::Record(Voice voice, const char* op, float value) {
  calls_.push_back({voice, op, {}, value});
}

void RecordingAudioDevice::RecordWithClip(Voice voice, const char* op,
                                          const std::shared_ptr<const AudioClip>& clip) {
  // Stores the name rather than the pointer, so the record doesn't keep clips alive.
  calls_.push_back({voice, op, clip ? clip->name : std::string(), 0});
}

void RecordingAudioDevice::SetClip(Voice voice, std::shared_ptr<const AudioClip> clip) {
  // Must come before the base call, which takes the clip by move.
  RecordWithClip(voice, "clip", clip);
  NullAudioDevice::SetClip(voice, std::move(clip));
}

void RecordingAudioDevice::SetPitch(Voice voice, float pitch) {
  NullAudioDevice::SetPitch(voice, pitch);
  Record(voice, "pitch", pitch);
}

void RecordingAudioDevice::SetVolume(Voice voice, float volume) {
  NullAudioDevice::SetVolume(voice, volume);
  Record(voice, "volume", volume);
}

void RecordingAudioDevice::SetMuted(Voice voice, bool muted) {
  NullAudioDevice::SetMuted(voice, muted);
  Record(voice, "mute", muted ? 1.0f : 0.0f);
}

void RecordingAudioDevice::SetLoop(Voice voice, bool loop) {
  NullAudioDevice::SetLoop(voice, loop);
  Record(voice, "loop", loop ? 1.0f : 0.0f);
}

void RecordingAudioDevice::Play(Voice voice) {
  // The name comes from the voice's current clip; an unknown voice has a default State and records
  // an empty name.
  RecordWithClip(voice, "play", VoiceState(voice).clip);
  NullAudioDevice::Play(voice);
}

void RecordingAudioDevice::Pause(Voice voice) {
  Record(voice, "pause");
  NullAudioDevice::Pause(voice);
}

void RecordingAudioDevice::Stop(Voice voice) {
  Record(voice, "stop");
  NullAudioDevice::Stop(voice);
}

}  // namespace zv
