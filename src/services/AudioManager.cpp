/*
 * Plays the game's sounds through four sources, one on the manager's own object and three on its
 * children. OnCreate keeps the first manager as the engine's instance and looks the sources up
 * once; the other methods use those pointers and skip any that is null. Named clips, mute codes
 * and the engine pitch act at once, while the star chimes run as delayed routines.
 */
#include "services/AudioManager.h"

namespace zv {

namespace {
struct Statics {
  WeakRef<AudioManager> instance;
};

// Null in gives null out, so OnCreate can pass a child's pointer on unchecked.
zv::AudioSource* SourceOf(Object* o) { return o ? o->GetComponent<zv::AudioSource>() : nullptr; }
}  // namespace

void AudioManager::Describe(TypeBuilder<AudioManager>& t) {
  t.Op("PlayClip", &AudioManager::PlayClip)
      .Op("MuteUnMute", &AudioManager::MuteUnMute)
      .Op("CarAudioFx", &AudioManager::CarAudioFx)
      .Op("Stars", &AudioManager::Stars);
}

AudioManager* AudioManager::Instance(Engine& e) { return e.Statics<Statics>().instance.Get(); }

void AudioManager::OnCreate() {
  auto& st = Eng().Statics<Statics>();
  if (AudioManager* first = st.instance.Get(); first && first != this) {
    // A second copy returns before it takes the instance or looks up its sources, so its pointers
    // stay null and the first manager keeps its place.
    Destroy(&Obj());
    return;
  }
  st.instance = WeakRef<AudioManager>(this);
  DontDestroyOnLoad(&Obj());
  AudioSource = SourceOf(&Obj());
  AudioSource2 = SourceOf(Obj().Child(0));
  CarAudio = SourceOf(Obj().Child(1));
  backgrounMusic = SourceOf(Obj().Child(2));
}

void AudioManager::SetAndPlay(zv::AudioSource* source, const char* path) {
  if (!source) return;
  source->SetClip(GetResources().LoadClip(path));
  source->Play();
}

// Names match exactly, case included, and an unknown one does nothing. Clips sent to the same
// source replace one another: Coin takes over from Click, while Upgrade goes to the other source.
void AudioManager::PlayClip(const std::string& ClipName) {
  if (ClipName == "Click") {
    SetAndPlay(AudioSource2, "Audio/Click");
  } else if (ClipName == "Damage") {
    SetAndPlay(AudioSource2, "Audio/Damage");
  } else if (ClipName == "Coin") {
    SetAndPlay(AudioSource2, "Audio/Coin");
  } else if (ClipName == "Upgrade") {
    SetAndPlay(AudioSource, "Audio/Upgrated");
  } else if (ClipName == "SprayPaint") {
    SetAndPlay(AudioSource, "Audio/SprayPaint");
  } else if (ClipName == "go") {
    SetAndPlay(AudioSource, "Audio/StartRace");
  } else if (ClipName == "dead") {
    SetAndPlay(AudioSource, "Audio/Dead");
  } else if (ClipName == "Win") {
    SetAndPlay(AudioSource, "Audio/Win");
    if (CarAudio) CarAudio->SetVolume(0.5f);
  } else if (ClipName == "backGroundMusic") {
    SetAndPlay(backgrounMusic, "Audio/BackGround");
  } else if (ClipName == "PausebackGroundMusic") {
    if (backgrounMusic) {
      backgrounMusic->SetClip(GetResources().LoadClip("Audio/BackGround"));
      backgrounMusic->Pause();
    }
  } else if (ClipName == "CarStat") {
    if (CarAudio) CarAudio->Play();
  } else if (ClipName == "Carstop") {
    if (CarAudio) CarAudio->Pause();
  }
}

// Codes 1 and 2 mute and unmute the three effect sources, 3 and 4 the music. Any other code
// changes nothing.
void AudioManager::MuteUnMute(int Con) {
  auto setEffects = [&](bool mute) {
    for (zv::AudioSource* s : {AudioSource, AudioSource2, CarAudio})
      if (s) s->SetMute(mute);
  };
  switch (Con) {
    case 1:
      setEffects(true);
      break;
    case 2:
      setEffects(false);
      break;
    case 3:
      if (backgrounMusic) backgrounMusic->SetMute(true);
      break;
    case 4:
      if (backgrounMusic) backgrounMusic->SetMute(false);
      break;
    default:
      break;
  }
}

void AudioManager::CarAudioFx(float Pitch) {
  if (!CarAudio) return;
  // Looked up every physics step: the resource cache hands back the loaded clip, and the source
  // keeps playing when given the clip it already holds.
  CarAudio->SetClip(GetResources().LoadClip("Audio/Engine_01"));
  CarAudio->SetPitch(Pitch);
}

// The routines start together, so their delays count from the same moment: three stars chime at
// 1.0, 1.31 and 1.5 seconds, each higher than the last. A count outside 1 to 3 plays none.
void AudioManager::Stars(int NoofStar) {
  if (NoofStar < 1 || NoofStar > 3) return;
  StartRoutine(StarVoice1());
  if (NoofStar >= 2) StartRoutine(StarVoice2());
  if (NoofStar >= 3) StartRoutine(StarVoice3());
}

Routine AudioManager::Chime(double delay, float pitch) {
  co_await WaitGameSeconds(delay);
  if (AudioSource) {
    AudioSource->SetClip(GetResources().LoadClip("Audio/WinStar"));
    AudioSource->SetPitch(pitch);
    AudioSource->Play();
  }
}

Routine AudioManager::StarVoice1() { return Chime(1.0, 0.72f); }
Routine AudioManager::StarVoice2() { return Chime(1.31, 1.0f); }
Routine AudioManager::StarVoice3() { return Chime(1.5, 1.83f); }

}  // namespace zv
