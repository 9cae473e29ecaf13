#pragma once
// The sound output the engine talks to: voices that each play one clip at a time.
// Backends: NullAudioDevice (tests, machines without sound) and the OpenAL one (OpenAlDevice.h).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace zv {

class AudioDevice {
 public:
  using Voice = int;  // 0 = none

  virtual ~AudioDevice() = default;

  // Returns 0 when the backend has no voice left.
  virtual Voice CreateVoice() = 0;
  virtual void DestroyVoice(Voice voice) = 0;

  // Stops the voice. nullptr (or a clip without frames) leaves it silent: Play then plays nothing.
  virtual void SetClip(Voice voice, std::shared_ptr<const AudioClip> clip) = 0;
  virtual void SetPitch(Voice voice, float pitch) = 0;  // 1 = as recorded, 2 = an octave up
  virtual void SetVolume(Voice voice, float volume) = 0;
  // A muted voice keeps its play position moving but writes silence.
  virtual void SetMuted(Voice voice, bool muted) = 0;
  virtual void SetLoop(Voice voice, bool loop) = 0;

  // Paused: resume. Stopped or ended: from the start. Playing: restart from the start.
  virtual void Play(Voice voice) = 0;
  virtual void Pause(Voice voice) = 0;
  virtual void Stop(Voice voice) = 0;
  // False when paused, stopped, or a non-looping clip has ended.
  virtual bool IsPlaying(Voice voice) const = 0;

  // Once per frame with the real (unscaled) frame time.
  virtual void Update(double realSeconds) { (void)realSeconds; }

  virtual std::string Name() const = 0;  // "null", "openal: <device name>"
};

// Plays nothing; keeps each voice's state and advances play positions in Update, and records
// every request so tests can see what the engine asked for.
class NullAudioDevice : public AudioDevice {
 public:
  struct Call {
    Voice voice = 0;
    std::string op;    // "clip", "pitch", "volume", "mute", "loop", "play", "pause", "stop"
    std::string clip;  // clip name for "clip" and "play" ("" = no clip)
    float value = 0;   // pitch or volume; 1/0 for mute and loop
  };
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

  // Every request, in order, including ones for voices that no longer exist.
  const std::vector<Call>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  // A default State for a voice that doesn't exist.
  const State& VoiceState(Voice voice) const;
  bool HasVoice(Voice voice) const { return voices_.count(voice) != 0; }
  int VoiceCount() const { return static_cast<int>(voices_.size()); }

 private:
  State* Find(Voice voice);
  void Record(Voice voice, const char* op, float value = 0);
  void RecordWithClip(Voice voice, const char* op, const std::shared_ptr<const AudioClip>& clip);

  std::map<Voice, State> voices_;
  std::vector<Call> calls_;
  Voice nextVoice_ = 1;
};

}  // namespace zv
