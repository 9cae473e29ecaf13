#pragma once
// The sound output the engine talks to: voices that each play one clip at a time.
// Backends: NullAudioDevice and RecordingAudioDevice (NullAudioDevice.h), OpenAlDevice.
#include <memory>
#include <string>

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

}  // namespace zv
