#pragma once
// Sound through OpenAL Soft: one AL source per voice, one AL buffer per clip.
// OpenAL keeps one current context per process, so make one OpenAlDevice at a time.
#include <memory>

#include "platform/audio/AudioDevice.h"
#include "platform/engine/Log.h"

namespace zv {

class OpenAlDevice : public AudioDevice {
 public:
  struct Impl;
  explicit OpenAlDevice(std::unique_ptr<Impl> impl);
  ~OpenAlDevice() override;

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
  // Also frees the AL buffers of clips that nobody holds any more.
  void Update(double realSeconds) override;
  std::string Name() const override;

  // AL buffers alive now: one per clip that is still held somewhere and was given to a voice.
  int BufferCount() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Opens the default output. Without one (no sound card, the driver fails) it logs one info line
// and returns a NullAudioDevice, so the game runs on silently. The device keeps `log` for later
// errors, so the log must outlive it.
std::unique_ptr<AudioDevice> CreateOpenAlDevice(Log& log);

}  // namespace zv
