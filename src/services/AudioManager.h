#pragma once
// The game's one place for sound: named effects, the engine hum, the music and the mute switches.
// It survives scene loads, so a mute or a pitch set in one scene carries into the next.
#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"

namespace zv {

class AudioManager : public Component {
 public:
  static void Describe(TypeBuilder<AudioManager>& t);
  static AudioManager* Instance(Engine& e);

  void OnCreate() override;

  void PlayClip(const std::string& ClipName);
  void MuteUnMute(int Con);
  void CarAudioFx(float Pitch);
  void Stars(int NoofStar);

  // The four sources by role, for tests and tools.
  zv::AudioSource* EffectsA() const { return AudioSource2; }
  zv::AudioSource* EffectsB() const { return AudioSource; }
  zv::AudioSource* EngineSource() const { return CarAudio; }
  zv::AudioSource* MusicSource() const { return backgrounMusic; }

 private:
  Routine StarVoice1();
  Routine StarVoice2();
  Routine StarVoice3();
  Routine Chime(double delay, float pitch);
  void SetAndPlay(zv::AudioSource* source, const char* path);

  zv::AudioSource* AudioSource2 = nullptr;    // effects A: child 0
  zv::AudioSource* AudioSource = nullptr;     // effects B: own object
  zv::AudioSource* CarAudio = nullptr;        // engine hum: child 1
  zv::AudioSource* backgrounMusic = nullptr;  // music: child 2
};

}  // namespace zv
