#pragma once
// A sound source on a scene object: one clip at a time, with pitch, volume, mute and loop.
#include <memory>

#include "platform/audio/AudioDevice.h"
#include "platform/engine/Engine.h"

namespace zv {

class AudioSource : public Component {
 public:
  static void Describe(TypeBuilder<AudioSource>& t);

  AudioSource() = default;
  AudioSource(const AudioSource& o)
      : Component(o),
        clip_(o.clip_),
        volume_(o.volume_),
        pitch_(o.pitch_),
        mute_(o.mute_),
        loop_(o.loop_),
        playOnAwake_(o.playOnAwake_) {}

  const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
  // Assigning the clip the source already holds leaves its playback untouched.
  void SetClip(std::shared_ptr<AudioClip> clip);
  float Pitch() const { return pitch_; }
  void SetPitch(float p);
  float Volume() const { return volume_; }
  void SetVolume(float v);
  bool Mute() const { return mute_; }
  void SetMute(bool m);
  bool Loop() const { return loop_; }
  void SetLoop(bool l);
  void Play();
  void Pause();
  void Stop();
  bool IsPlaying() const;
  AudioDevice::Voice Voice() const { return voice_; }

  void OnCreate() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<AudioClip> clip_;
  float volume_ = 1;
  float pitch_ = 1;
  bool mute_ = false;
  bool loop_ = false;
  bool playOnAwake_ = false;
  AudioDevice::Voice voice_ = 0;
};

}  // namespace zv
