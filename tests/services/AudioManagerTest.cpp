/*
 * Checks which source, clip, pitch and mute state the sound player's calls lead to, using an audio
 * device that records calls and voice states. The fixture loads the SoundPlayer prefab and finds
 * its four sources by position. Tests look from two sides, at the source component and at the
 * device's voice, so that a change has to arrive at both. Chimes are timed by stepping frames and
 * noting the one in which the device is told to play.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "services/AudioManager.h"

namespace zv {
namespace {

class SoundPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running, so the tests can use these
    // pointers unchecked.
    ASSERT_TRUE(e.Load("S", R"({"objects": [{"prefab": "SoundPlayer", "name": "SoundPlayer"}]})"));
    am = AudioManager::Instance(*e);
    ASSERT_NE(am, nullptr);
    // The sources by where they sit on the player's object, not as the player reports them.
    Object* player = e->Find("SoundPlayer");
    ASSERT_GE(player->ChildCount(), 3);
    effectsB = player->GetComponent<zv::AudioSource>();
    effectsA = player->Child(0)->GetComponent<zv::AudioSource>();
    engine = player->Child(1)->GetComponent<zv::AudioSource>();
    music = player->Child(2)->GetComponent<zv::AudioSource>();
    for (zv::AudioSource* s : {effectsA, effectsB, engine, music}) ASSERT_NE(s, nullptr);
  }
  // Returns a reference to the device's record, so counts needed for a later comparison have to be
  // copied first, as the tests do with plays.
  const NullAudioDevice::State& Of(zv::AudioSource* s) { return e.audio->VoiceState(s->Voice()); }
  std::string ClipOf(zv::AudioSource* s) { return s->Clip() ? s->Clip()->name : ""; }

  // Owns the engine and all objects behind the pointers below.
  test::TestEngine e;
  AudioManager* am = nullptr;
  zv::AudioSource *effectsA = nullptr, *effectsB = nullptr, *engine = nullptr, *music = nullptr;
};

TEST_F(SoundPlayer, SoundNamesPlayOnTheirSourcesAndOthersDoNothing) {
  struct Row {
    const char* name;
    int source;  // 0 effects A, 1 effects B, 2 music
    // Clip names do not always follow the sound's name: "go" plays "Audio/StartRace", and
    // "Upgrade" plays a clip spelled "Upgrated".
    const char* clip;
  } rows[] = {{"Click", 0, "Audio/Click"},
              {"Damage", 0, "Audio/Damage"},
              {"Coin", 0, "Audio/Coin"},
              {"Upgrade", 1, "Audio/Upgrated"},
              {"SprayPaint", 1, "Audio/SprayPaint"},
              {"go", 1, "Audio/StartRace"},
              {"dead", 1, "Audio/Dead"},
              {"Win", 1, "Audio/Win"},
              {"backGroundMusic", 2, "Audio/BackGround"}};
  zv::AudioSource* sources[] = {effectsA, effectsB, music};
  for (auto& r : rows) {
    // Several names share one source, so the count is compared with its value just before the
    // call, not with a fixed number.
    int before = Of(sources[r.source]).plays;
    am->PlayClip(r.name);
    EXPECT_EQ(ClipOf(sources[r.source]), r.clip) << r.name;
    EXPECT_EQ(Of(sources[r.source]).plays, before + 1) << r.name;
  }
  EXPECT_FLOAT_EQ(engine->Volume(), 0.5f);  // "Win" quiets the engine hum

  e.audio->ClearCalls();
  // Names must match exactly: another case or a trailing space makes no device call at all.
  for (const char* none : {"win", "click", "Dead", "", "Coin "}) am->PlayClip(none);
  EXPECT_TRUE(e.audio->Calls().empty());
}

TEST_F(SoundPlayer, EngineHumAndMusicStartPauseAsNamed) {
  zv::AudioSource* hum = engine;
  am->PlayClip("CarStat");  // before any pitch: the scene's own clip
  EXPECT_EQ(ClipOf(hum), "Audio/Engine_01");
  EXPECT_TRUE(hum->IsPlaying());
  am->PlayClip("Carstop");
  EXPECT_FALSE(hum->IsPlaying());

  am->PlayClip("PausebackGroundMusic");
  // Pausing before the music was ever played still leaves the background clip on the source.
  EXPECT_EQ(ClipOf(music), "Audio/BackGround");
  EXPECT_FALSE(music->IsPlaying());
  am->PlayClip("backGroundMusic");
  EXPECT_TRUE(music->IsPlaying());
}

TEST_F(SoundPlayer, MuteCodesSwitchEffectsWithTheHumOrTheMusicAlone) {
  struct Case {
    int code;
    // The hum follows the effects. Code 1 mutes effects alone, 3 both groups, 4 neither, and 2, 0
    // and 5 the music alone. Those three run in a row and expect the same state, so a code must
    // not act as a toggle.
    bool effects, music;
  } cases[] = {{1, true, false}, {3, true, true},  {2, false, true},
               {0, false, true}, {5, false, true}, {4, false, false}};
  for (auto& c : cases) {
    am->MuteUnMute(c.code);
    for (zv::AudioSource* s : {effectsA, effectsB, engine}) {
      EXPECT_EQ(s->Mute(), c.effects) << "code " << c.code;
      EXPECT_EQ(Of(s).muted, c.effects) << "code " << c.code;
    }
    EXPECT_EQ(music->Mute(), c.music) << "code " << c.code;
  }
}

TEST_F(SoundPlayer, CarAudioFxSetsPitchWithoutReloadingOrRestarting) {
  am->PlayClip("CarStat");
  // Taken after the hum has started, so the loads and the play it needed are not counted against
  // the pitch changes.
  int reads = e->GetResources().DiskReads();
  int plays = Of(engine).plays;
  e.audio->ClearCalls();
  for (float p : {0.56f, 1.2f, 2.5f}) am->CarAudioFx(p);
  EXPECT_EQ(e->GetResources().DiskReads(), reads);
  EXPECT_EQ(Of(engine).plays, plays);
  EXPECT_TRUE(engine->IsPlaying());
  EXPECT_FLOAT_EQ(Of(engine).pitch, 2.5f);
  for (auto& c : e.audio->Calls()) EXPECT_EQ(c.op, "pitch");
}

TEST_F(SoundPlayer, StarChimesSoundAtTheirDelaysAndPitchesInGameTime) {
  // Lists the chimes the device was told to play since the last clear. The 0 is filler; run
  // replaces it with the real pitch.
  auto chimes = [&] {
    std::vector<std::pair<long long, float>> out;
    for (auto& c : e.audio->Calls())
      if (c.op == "play" && c.clip == "Audio/WinStar")
        out.push_back({e->GetTime().FrameCount(), 0});
    return out;
  };
  // Collect (frame, pitch) of each chime as it sounds.
  auto run = [&](int frames) {
    std::vector<std::pair<long long, float>> heard;
    for (int i = 0; i < frames; ++i) {
      // Cleared before each frame, so a chime is counted once and gets the number of the frame it
      // sounded in. Its pitch is read right after, before a later chime can change it.
      e.audio->ClearCalls();
      e.Frames(1);
      for (auto& c : chimes()) heard.push_back({c.first, Of(effectsB).pitch});
    }
    return heard;
  };
  e.Frames(1);
  long long start = e->GetTime().FrameCount();
  am->Stars(2);
  auto heard = run(120);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].first - start, 60);  // 1.0 s at 60 frames a second
  EXPECT_FLOAT_EQ(heard[0].second, 0.72f);
  // 1.31 s x 60 is 78.6 frames, so frame 79 is the first to reach it.
  EXPECT_EQ(heard[1].first - start, 79);  // the first frame at or past 1.31 s
  EXPECT_FLOAT_EQ(heard[1].second, 1.0f);

  // Counts outside 1 to 3 play nothing.
  for (int n : {0, 4}) {
    am->Stars(n);
    EXPECT_TRUE(run(120).empty());
  }

  e->GetTime().SetTimeScale(0);
  am->Stars(3);
  // With time stopped, 200 frames pass without a chime. The wait is kept, not dropped: all three
  // sound once time runs again.
  EXPECT_TRUE(run(200).empty());
  e->GetTime().SetTimeScale(1);
  EXPECT_EQ(run(120).size(), 3u);
  am->PlayClip("dead");  // later sounds on that source keep the last chime's pitch
  EXPECT_FLOAT_EQ(Of(effectsB).pitch, 1.83f);
}

TEST_F(SoundPlayer, ALaterSoundPlayerRemovesItselfAndMutesCarryAcrossScenes) {
  am->PlayClip("backGroundMusic");
  am->PlayClip("CarStat");
  am->MuteUnMute(1);
  int musicPlays = Of(music).plays;
  ASSERT_TRUE(e.Load("Next", R"({"objects": [{"prefab": "SoundPlayer", "name": "SoundPlayer"}]})"));
  e.Frames(1);
  EXPECT_EQ(AudioManager::Instance(*e), am);
  EXPECT_EQ(e->FindObjectsOfType<AudioManager>().size(), 1u);
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_TRUE(engine->IsPlaying());
  // An unchanged count shows that the music carried on and was not started again by the second
  // scene.
  EXPECT_EQ(Of(music).plays, musicPlays);
  EXPECT_TRUE(effectsA->Mute());
}

}  // namespace
}  // namespace zv
