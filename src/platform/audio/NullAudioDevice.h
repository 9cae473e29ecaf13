#pragma once
// Sound devices that play nothing: the silent one the game uses without a sound card or with
// --silent, and the recording one the tests use to see what was asked for.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioDevice.h"

namespace zv {

// Plays nothing; keeps each voice's state and advances play positions in Update, so sources
// behave as on a real device. It keeps no history: a silent game can run for days.
class NullAudioDevice : public AudioDevice {
 public:
  struct State {
    std::shared_ptr<const AudioClip> clip;
    float pitch = 1, volume = 1;
    bool muted = false, loop = false, playing = false, paused = false;
    int plays = 0;               // Play calls that made the voice sound (start, restart, resume)
    double positionSeconds = 0;  // into the clip, at its recorded speed
  };

  Voice CreateVoice() override;
  void DestroyVoice(Voice voice) override;
  void SetClip(Voice voice, std::shared_ptr<const AudioClip> clip) override;
  void SetPitch(Voice voice, float pitch) override;
  void SetVolume(Voice voice, float volume) override;
  void SetMuted(Voice voice, bool muted) override;
  void SetLoop(Voice voice, bool loop) override;
  void Play(Voice voice) override;
  void Pause(Voice voice) override;
  void Stop(Voice voice) override;
  bool IsPlaying(Voice voice) const override;
  void Update(double realSeconds) override;
  std::string Name() const override { return "null"; }

  // A default State for a voice that doesn't exist.
  const State& VoiceState(Voice voice) const;
  bool HasVoice(Voice voice) const { return voices_.count(voice) != 0; }
  int VoiceCount() const { return static_cast<int>(voices_.size()); }

 private:
  State* Find(Voice voice);

  std::map<Voice, State> voices_;
  Voice nextVoice_ = 1;
};

// The null device that also records every request, so tests can see what the engine asked for.
// The record grows with every call (the engine sound sets its pitch each physics step): tests
// only, never a long run.
class RecordingAudioDevice : public NullAudioDevice {
 public:
  struct Call {
    Voice voice = 0;
    std::string op;    // "clip", "pitch", "volume", "mute", "loop", "play", "pause", "stop"
    std::string clip;  // clip name for "clip" and "play" ("" = no clip)
    float value = 0;   // pitch or volume; 1/0 for mute and loop
  };

  void SetClip(Voice voice, std::shared_ptr<const AudioClip> clip) override;
  void SetPitch(Voice voice, float pitch) override;
  void SetVolume(Voice voice, float volume) override;
  void SetMuted(Voice voice, bool muted) override;
  void SetLoop(Voice voice, bool loop) override;
  void Play(Voice voice) override;
  void Pause(Voice voice) override;
  void Stop(Voice voice) override;

  // Every request, in order, including ones for voices that no longer exist.
  const std::vector<Call>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  void Record(Voice voice, const char* op, float value = 0);
  void RecordWithClip(Voice voice, const char* op, const std::shared_ptr<const AudioClip>& clip);

  std::vector<Call> calls_;
};

}  // namespace zv
