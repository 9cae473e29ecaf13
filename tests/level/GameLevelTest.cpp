#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "level/DriveScript.h"
#include "level/FollowCam.h"
#include "level/GameManager.h"
#include "services/AudioManager.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

// Boots the game, then opens the game scene on the given level and car.
class GameScene : public ::testing::Test {
 protected:
  void SetUp() override { Open(0); }
  void Open(int level, int car = 0) {
    ASSERT_TRUE(e->LoadSceneNow("Boot")) << e->FatalError();
    e.Frames(1);
    store = InstanceManager::Instance(*e);
    ASSERT_NE(store, nullptr);
    store->CurrentLevel = level;
    store->LastCarSlected = car;
    ASSERT_TRUE(e->LoadSceneNow("Game")) << e->FatalError();
    manager = e->FindObjectOfType<GameManager>();
    drive = e->FindObjectOfType<DriveScript>();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(drive, nullptr);
    e.Frames(1);
  }
  Object* At(const std::string& path) { return FindByPath(*e, path); }
  void Press(const std::string& path) { At(path)->GetComponent<Button>()->Press(); }
  void Click(const std::string& path) { At(path)->GetComponent<Button>()->Click(); }
  bool Shown(const std::string& path) { return At(path)->ActiveInHierarchy(); }
  std::string Text(const std::string& path) { return At(path)->GetComponent<Label>()->Text(); }
  int Played(const char* clip) {
    int n = 0;
    for (auto& c : e.audio->Calls()) n += c.op == "play" && c.clip == clip;
    return n;
  }
  int LooseWheels() {
    int n = 0;
    for (Object* r : e->ActiveScene().Roots()) n += r->Name() == "WheelModel(Clone)";
    return n;
  }
  // Drops the car onto the spikes of the course's first pit.
  void IntoThePit() {
    Object* spikes = e->Find("Hazard1");
    ASSERT_NE(spikes, nullptr);
    drive->Obj().SetPosition(spikes->Position() + Vec3{0, 3, 0});
    drive->Body()->SetVelocity({});
    for (int i = 0; i < 120 && !drive->IsDead(); ++i) e.Frames(1);
  }
  void RunUntil(const std::function<bool()>& done, int limit = 3600) {
    for (int i = 0; i < limit && !done(); ++i) e.Frames(1);
  }
  // Puts the car's body on a trigger, at rest, and lets the physics see it.
  void PutOn(const char* name) {
    Object* o = e->Find(name);
    ASSERT_NE(o, nullptr) << name;
    drive->Obj().SetPosition(o->Position());
    drive->Body()->SetVelocity({});
    e.Frames(3);
  }
  // Pauses of the engine hum ("Carstop").
  int EnginePauses() {
    auto voice = AudioManager::Instance(*e)->EngineSource()->Voice();
    int n = 0;
    for (auto& c : e.audio->Calls()) n += c.op == "pause" && c.voice == voice;
    return n;
  }
  std::string CamView() { return e->FindObjectOfType<FollowCam>()->Condition; }
  std::vector<AudioSource*> LevelSources() {
    std::vector<AudioSource*> out;
    for (Object* o : e->FindObjectsWithTag("Audio")) out.push_back(o->GetComponent<AudioSource>());
    return out;
  }
  // Opens the first level whose course has its own sound sources.
  void OpenALevelWithSounds() {
    for (int level = 0; level < 22; ++level) {
      Open(level);
      if (!LevelSources().empty()) return;
    }
    FAIL() << "no level has a source tagged Audio";
  }

  test::TestEngine e;
  InstanceManager* store = nullptr;
  GameManager* manager = nullptr;
  DriveScript* drive = nullptr;
};

TEST_F(GameScene, PlayThroughLevelOneWinsSavesAndGoesOnToTheNext) {
  store->Coins = 40;
  manager->CarControllButtions("ForWord");
  RunUntil([&] { return drive->Started(); });
  ASSERT_TRUE(drive->Started());
  EXPECT_TRUE(manager->StartStopTimer);
  EXPECT_EQ(e->FindObjectOfType<FollowCam>()->Condition, "Start");
  e.Frames(30);
  EXPECT_NE(Text("/Canvas/MainPanel/Timer"), ".00");

  RunUntil([&] { return Shown("/Canvas/WinPanel"); });
  ASSERT_TRUE(Shown("/Canvas/WinPanel"));
  int coins = manager->CoinsCollected();
  EXPECT_GT(coins, 0);
  EXPECT_EQ(drive->Coins, 5 * coins);
  EXPECT_EQ(Played("Audio/Coin"), coins);
  EXPECT_EQ(Text("/Canvas/MainPanel/Coins"), std::to_string(coins) + "/<color=green>" +
                                                 std::to_string(manager->TotalCoins()) +
                                                 "</color>");
  EXPECT_FALSE(manager->StartStopTimer);
  EXPECT_EQ(e->FindObjectOfType<FollowCam>()->Condition, "Finish");
  EXPECT_EQ(Text("/Canvas/WinPanel/Reward"), std::to_string(100 + 5 * coins));
  EXPECT_EQ(store->Coins, 40 + 100 + 5 * coins);
  EXPECT_EQ(store->levels, 1);
  EXPECT_TRUE(store->levelsList[1].Unlocked);
  EXPECT_FALSE(store->levelsList[2].Unlocked);
  EXPECT_EQ(Text("/Canvas/WinPanel/TimeText"),
            FormatTime(manager->Seconds()) + "S / <color=green>35.00 S</color>");
  EXPECT_TRUE(At("/Canvas/WinPanel/TimeTick")->GetComponent<Image>()->Enabled());
  EXPECT_EQ(e.prefs->FlushedInt("Coins"), store->Coins);
  std::string levels = e.prefs->FlushedString("LevelData");
  EXPECT_EQ(
      levels.rfind("True*" + std::to_string(store->levelsList[0].Stars) + "/True*0/False*0/", 0),
      0u)
      << levels;
  EXPECT_EQ(e.prefs->FlushedString("CarData"), "True*1*1*1*0*0/False*1*1*1*0*0/False*1*1*1*0*0");
  // No interstitial was held, so this win loads one for the next.
  EXPECT_EQ(e->GetLog().Count("Loading the interstitial ad.adobm"), 1);
  EXPECT_EQ(e->GetLog().Count("Showing interstitial ad."), 0);

  // The car keeps braking past the line; a second crossing sends no second win.
  e.Frames(120);
  EXPECT_EQ(e->GetLog().Count("Loading the interstitial ad.adobm"), 1);
  for (WheelCollider* w : drive->Wheels()) EXPECT_EQ(w->BrakeTorque(), 1000);

  // The next level's manager may be built where the freed one was: it is known by its id.
  const std::uint64_t oldId = manager->Obj().Id();
  Click("/Canvas/WinPanel/Next");
  EXPECT_TRUE(Shown("/Canvas/LoadingPanel"));
  RunUntil(
      [&] {
        auto* now = e->FindObjectOfType<GameManager>();
        return now && now->Obj().Id() != oldId;
      },
      200);
  EXPECT_EQ(store->CurrentLevel, 1);
  ASSERT_NE(e->Find("Level2"), nullptr);
  EXPECT_EQ(e->Find("Level1"), nullptr);

  // Level 2 won: the interstitial loaded at the first win is shown now.
  manager = e->FindObjectOfType<GameManager>();
  drive = e->FindObjectOfType<DriveScript>();
  e.Frames(1);
  manager->CarControllButtions("ForWord");
  RunUntil([&] { return Shown("/Canvas/WinPanel"); });
  ASSERT_TRUE(Shown("/Canvas/WinPanel"));
  EXPECT_EQ(e->GetLog().Count("Showing interstitial ad."), 1);
}

TEST_F(GameScene, AHazardAfterTheStartLineWrecksTheCar) {
  manager->CarControllButtions("ForWord");
  RunUntil([&] { return drive->Started(); });
  IntoThePit();
  ASSERT_TRUE(drive->IsDead());
  for (WheelCollider* w : drive->Wheels()) EXPECT_FALSE(w->Obj().ActiveSelf());
  EXPECT_EQ(LooseWheels(), 4);
  EXPECT_TRUE(drive->Obj().FindChild("Explosion")->ActiveSelf());
  EXPECT_TRUE(Shown("/Canvas/DeadPanel"));
  EXPECT_FALSE(Shown("/Canvas/MainPanel"));
  EXPECT_EQ(Played("Audio/Dead"), 1);
  EXPECT_TRUE(e->Find("Hazard1")->Child(0)->ActiveSelf());  // the blast
  e.Frames(60);
  EXPECT_EQ(Played("Audio/Dead"), 1);  // lying on the spikes: nothing more
  float wheelY = 0;
  for (Object* r : e->ActiveScene().Roots())
    if (r->Name() == "WheelModel(Clone)") wheelY = r->Position().y;
  EXPECT_LT(wheelY, e->Find("Hazard1")->Position().y + 3);  // the loose wheels fell

  drive->BoomBut();  // the stuck button on a dead car: again, and a second set of wheels
  EXPECT_EQ(LooseWheels(), 8);
  EXPECT_EQ(Played("Audio/Dead"), 2);
}

TEST_F(GameScene, BeforeTheStartLineTheFinishAndCoinsAreHazards) {
  for (const char* trigger : {"Coin1", "Finish"}) {
    Open(0);
    PutOn(trigger);
    EXPECT_TRUE(drive->IsDead()) << trigger;
    EXPECT_TRUE(Shown("/Canvas/DeadPanel")) << trigger;
    EXPECT_FALSE(Shown("/Canvas/WinPanel")) << trigger;
    EXPECT_FALSE(drive->Finished()) << trigger;
    EXPECT_EQ(store->levels, 0) << trigger;
    EXPECT_EQ(manager->CoinsCollected(), 0) << trigger;
    EXPECT_EQ(Played("Audio/Coin"), 0) << trigger;
  }
}

TEST_F(GameScene, OnlyTheFirstFinishWinsAndTheStartLineRestartsTheTimer) {
  PutOn("Start");
  ASSERT_TRUE(drive->Started());
  PutOn("Finish");
  ASSERT_TRUE(Shown("/Canvas/WinPanel"));
  int coins = store->Coins, flushes = e.prefs->FlushCount(), stops = EnginePauses();
  EXPECT_EQ(store->levels, 1);
  EXPECT_EQ(CamView(), "Finish");

  // Back over the start line: the timer runs again and the camera takes the start view.
  float timer = manager->Timer();
  PutOn("Start");
  EXPECT_TRUE(manager->StartStopTimer);
  EXPECT_EQ(CamView(), "Start");
  e.Frames(30);
  EXPECT_GT(manager->Timer(), timer);

  // A second finish stops the timer and the hum again, and wins nothing more.
  store->levels = 7;
  PutOn("Finish");
  EXPECT_FALSE(manager->StartStopTimer);
  EXPECT_EQ(EnginePauses(), stops + 1);
  EXPECT_EQ(store->levels, 7);
  EXPECT_EQ(store->Coins, coins);
  EXPECT_EQ(e.prefs->FlushCount(), flushes);
  EXPECT_EQ(CamView(), "Finish");
}

TEST_F(GameScene, AWreckRollingOverTheFinishLineWinsNothing) {
  PutOn("Start");
  drive->BoomBut();
  ASSERT_TRUE(drive->IsDead());
  int coins = store->Coins, flushes = e.prefs->FlushCount();
  PutOn("Finish");
  EXPECT_FALSE(Shown("/Canvas/WinPanel"));
  EXPECT_TRUE(Shown("/Canvas/DeadPanel"));
  EXPECT_FALSE(drive->Finished());
  EXPECT_EQ(store->levels, 0);
  EXPECT_EQ(store->Coins, coins);
  EXPECT_FALSE(store->levelsList[1].Unlocked);
  EXPECT_EQ(e.prefs->FlushCount(), flushes);
  EXPECT_EQ(CamView(), "Start");
  e.Frames(2);
  for (WheelCollider* w : drive->Wheels()) EXPECT_EQ(w->BrakeTorque(), 0);
}

TEST_F(GameScene, DriveButtonCommandsSetOneInputEachAndOnlyByExactText) {
  struct Case {
    const char* command;
    bool forward, reverse, front, back;  // the inputs afterwards
  } cases[] = {
      {"ForWord", true, false, false, false},       {"backWord", true, true, false, false},
      {"frontFlip", true, true, true, false},       {"backFlip", true, true, true, true},
      {"forword", true, true, true, true},          {"ForWordIdel ", true, true, true, true},
      {"BackIdel", true, true, true, true},         {"", true, true, true, true},
      {"ForWordIdel", false, true, true, true},     {"backWordidel", false, false, true, true},
      {"frontFlipIdel", false, false, false, true}, {"backIdel", false, false, false, false},
      {"backWord", false, true, false, false},      {"backwordidel", false, true, false, false},
  };
  for (auto& c : cases) {
    manager->CarControllButtions(c.command);
    EXPECT_EQ(drive->Forward(), c.forward) << '"' << c.command << '"';
    EXPECT_EQ(drive->Reverse(), c.reverse) << '"' << c.command << '"';
    EXPECT_EQ(drive->FrontFlipHeld(), c.front) << '"' << c.command << '"';
    EXPECT_EQ(drive->BackFlipHeld(), c.back) << '"' << c.command << '"';
  }
}

TEST_F(GameScene, OnTheLastLevelWinUnlocksNothingAndNextGoesBackToTheMenu) {
  Open(21);
  store->CarSelection = true;
  store->levelsList[21].Stars = 0;
  std::vector<bool> unlocked;
  for (auto& r : store->levelsList) unlocked.push_back(r.Unlocked);
  PutOn("Start");
  PutOn("Finish");
  ASSERT_TRUE(Shown("/Canvas/WinPanel"));
  for (size_t i = 0; i < unlocked.size(); ++i)
    EXPECT_EQ(store->levelsList[i].Unlocked, unlocked[i]);
  EXPECT_GE(store->levelsList[21].Stars, 1);  // rated
  EXPECT_EQ(e.prefs->FlushedInt("Coins"), store->Coins);
  EXPECT_EQ(e->GetLog().Count("Loading the interstitial ad.adobm"), 1);

  int clicks = Played("Audio/Click"), music = Played("Audio/BackGround");
  Click("/Canvas/WinPanel/Next");
  EXPECT_EQ(Played("Audio/Click"), clicks + 2);
  EXPECT_EQ(Played("Audio/BackGround"), music + 1);
  EXPECT_FALSE(store->CarSelection);
  EXPECT_EQ(store->CurrentLevel, 21);
  RunUntil([&] { return e->GetScenes().ActiveSceneName() == "Menu"; }, 200);
  EXPECT_EQ(e->GetScenes().ActiveSceneName(), "Menu");
}

TEST_F(GameScene, LevelStartShowsTheGoalsLevelAndCourseLength) {
  struct Case {
    int level;
    const char* goal;
    const char* label;
  } cases[] = {{0, "35.00", "Level <color=green>1</color>"},
               {13, "32.00", "Level <color=green>14</color>"},
               {21, "64.00", "Level <color=green>22</color>"}};
  for (auto& c : cases) {
    Open(c.level);
    std::string coins = std::to_string(e->FindObjectsWithTag("Coin").size());
    EXPECT_EQ(Text("/Canvas/MainPanel/Goal"), c.goal);
    EXPECT_EQ(Text("/Canvas/MainPanel/Level"), c.label);
    EXPECT_EQ(Text("/Canvas/MainPanel/Coins"), "0/<color=green>" + coins + "</color>");
    EXPECT_EQ(Text("/Canvas/MainPanel/Timer"), ".00");
    EXPECT_EQ(Text("/Canvas/PausePanel/Goals"),
              std::string("-  reach finish line \n-  finish under<color=green> ") + c.goal +
                  " </color> Seconds \n- collect all <color=green>" + coins + "</color> coins");
    auto* slider = At("/Canvas/MainPanel/Progress")->GetComponent<Slider>();
    EXPECT_EQ(slider->MinValue(), e->Find("Start")->Position().z) << c.level;
    EXPECT_EQ(slider->MaxValue(), e->Find("Finish")->Position().z) << c.level;
  }
}

TEST_F(GameScene, ALevelStartedWithTiltOnAndSoundOff) {
  OpenALevelWithSounds();
  int level = store->CurrentLevel;
  store->Tilt = true;
  store->Sound = false;
  Open(level);
  auto* audio = AudioManager::Instance(*e);
  for (const char* hidden : {"FrontFlip", "BackFlip"})
    EXPECT_FALSE(Shown(std::string("/Canvas/MainPanel/") + hidden)) << hidden;
  EXPECT_TRUE(Shown("/Canvas/MainPanel/Accelerate"));
  EXPECT_TRUE(At("/Canvas/PausePanel/TiltOn")->ActiveSelf());
  EXPECT_FALSE(At("/Canvas/PausePanel/TiltOff")->ActiveSelf());
  EXPECT_FALSE(At("/Canvas/PausePanel/SoundOn")->ActiveSelf());
  EXPECT_TRUE(At("/Canvas/PausePanel/SoundOff")->ActiveSelf());
  EXPECT_TRUE(At("/Canvas/PausePanel/MusicOn")->ActiveSelf());
  for (AudioSource* src : LevelSources()) EXPECT_TRUE(src->Mute());
  // The level leaves the sound player's own switches alone.
  EXPECT_FALSE(audio->EffectsA()->Mute());
  EXPECT_FALSE(audio->EngineSource()->Mute());
}

TEST_F(GameScene, LevelSoundSourcesFollowTheSoundSwitchPauseAndResume) {
  OpenALevelWithSounds();
  auto sources = LevelSources();
  for (AudioSource* src : sources) {
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->Clip()->name, "Audio/SawWhirr");
    EXPECT_TRUE(src->Loop());
    EXPECT_TRUE(src->IsPlaying());
    EXPECT_FALSE(src->Mute());
  }
  // Only the level being played whirrs; the saws of the hidden courses stay silent.
  std::set<AudioDevice::Voice> whirring;
  for (auto& c : e.audio->Calls())
    if (c.op == "play" && c.clip == "Audio/SawWhirr") whirring.insert(c.voice);
  EXPECT_EQ(whirring.size(), sources.size());
  Click("/Canvas/MainPanel/Pause");
  Click("/Canvas/PausePanel/SoundOn");  // the switch on show: "SOUND: ON", which turns it off
  for (AudioSource* src : sources) {
    EXPECT_TRUE(src->Mute());
    EXPECT_FALSE(src->IsPlaying());  // paused
  }
  Click("/Canvas/PausePanel/Resume");
  for (AudioSource* src : sources) {
    EXPECT_TRUE(src->IsPlaying());  // at once, before the wait ends
    EXPECT_TRUE(src->Mute());
  }
  e.Frames(60);
  ASSERT_TRUE(Shown("/Canvas/MainPanel"));
  Click("/Canvas/MainPanel/Pause");
  Click("/Canvas/PausePanel/SoundOff");
  for (AudioSource* src : sources) {
    EXPECT_FALSE(src->Mute());
    EXPECT_FALSE(src->IsPlaying());
  }
  Click("/Canvas/PausePanel/Resume");
  for (AudioSource* src : sources) EXPECT_TRUE(src->IsPlaying());
}

TEST_F(GameScene, AfterTheFinishNothingSendsDead) {
  manager->CarControllButtions("ForWord");
  RunUntil([&] { return Shown("/Canvas/WinPanel"); });
  ASSERT_TRUE(drive->Finished());
  drive->BoomBut();
  EXPECT_TRUE(drive->IsDead());
  EXPECT_FALSE(Shown("/Canvas/DeadPanel"));
  EXPECT_EQ(Played("Audio/Dead"), 0);
}

TEST_F(GameScene, PauseFreezesTheLevelAndResumeWaitsARealSecond) {
  manager->CarControllButtions("ForWord");
  RunUntil([&] { return drive->Started(); });
  e.Frames(30);
  auto* audio = AudioManager::Instance(*e);
  Click("/Canvas/MainPanel/Pause");
  EXPECT_EQ(e->GetTime().TimeScale(), 0);
  EXPECT_TRUE(Shown("/Canvas/PausePanel"));
  EXPECT_FALSE(Shown("/Canvas/MainPanel"));
  EXPECT_FALSE(audio->EngineSource()->IsPlaying());
  EXPECT_TRUE(audio->MusicSource()->IsPlaying());
  float timer = manager->Timer();
  float z = drive->Obj().Position().z;
  e.Frames(120);
  EXPECT_EQ(manager->Timer(), timer);
  EXPECT_EQ(drive->Obj().Position().z, z);

  Click("/Canvas/PausePanel/Resume");
  EXPECT_TRUE(audio->EngineSource()->IsPlaying());  // sounds come back at once
  EXPECT_FALSE(audio->MusicSource()->IsPlaying());
  EXPECT_EQ(At("/Canvas/PausePanel")->GetComponent<Animator>()->Triggers().back(), "Resume");
  e.Frames(59);
  EXPECT_TRUE(Shown("/Canvas/PausePanel"));
  EXPECT_EQ(e->GetTime().TimeScale(), 0);
  EXPECT_EQ(manager->Timer(), timer);
  e.Frames(1);
  EXPECT_FALSE(Shown("/Canvas/PausePanel"));
  EXPECT_TRUE(Shown("/Canvas/MainPanel"));
  EXPECT_EQ(e->GetTime().TimeScale(), 1);
  e.Frames(10);
  EXPECT_GT(manager->Timer(), timer);
}

TEST_F(GameScene, APauseCancelsEveryResumeStillWaiting) {
  manager->CarControllButtions("ForWord");
  RunUntil([&] { return drive->Started(); });
  auto paused = [&] {
    return e->GetTime().TimeScale() == 0 && Shown("/Canvas/PausePanel") &&
           !Shown("/Canvas/MainPanel");
  };
  Click("/Canvas/MainPanel/Pause");
  Click("/Canvas/PausePanel/Resume");
  e.Frames(30);
  Click("/Canvas/PausePanel/Resume");
  e.Frames(30);  // the first resume's wait is over: the level runs
  ASSERT_FALSE(paused());
  e.Frames(10);
  Click("/Canvas/MainPanel/Pause");
  float timer = manager->Timer();
  e.Frames(120);  // the second resume's wait ends in here
  EXPECT_TRUE(paused());
  EXPECT_EQ(manager->Timer(), timer);

  // The resume that stands waits its one real second, as ever.
  Click("/Canvas/PausePanel/Resume");
  e.Frames(59);
  EXPECT_TRUE(paused());
  e.Frames(1);
  EXPECT_FALSE(Shown("/Canvas/PausePanel"));
  EXPECT_TRUE(Shown("/Canvas/MainPanel"));
  EXPECT_EQ(e->GetTime().TimeScale(), 1);
}

TEST_F(GameScene, SceneCommandsFromThePausePanelStillChangeScene) {
  struct Case {
    const char* button;
    const char* scene;
    bool before, after;
  } cases[] = {{"Restart", "Game", true, true},
               {"Menu", "Menu", true, false},
               {"Garage", "Menu", false, true}};
  for (auto& c : cases) {
    Open(0);
    store->CarSelection = c.before;
    Click("/Canvas/MainPanel/Pause");
    Click(std::string("/Canvas/PausePanel/") + c.button);
    EXPECT_EQ(e->GetTime().TimeScale(), 1) << c.button;
    std::uint64_t oldId = manager->Obj().Id();
    RunUntil(
        [&] {
          auto* now = e->FindObjectOfType<GameManager>();
          return !now || now->Obj().Id() != oldId;
        },
        200);
    EXPECT_EQ(e->GetScenes().ActiveSceneName(), c.scene) << c.button;
    EXPECT_EQ(store->CarSelection, c.after) << c.button;
  }
}

TEST_F(GameScene, SettingsSwitchesActAtOnce) {
  auto* audio = AudioManager::Instance(*e);
  Object* steerA = At("/Canvas/MainPanel/FrontFlip");
  manager->GameMenu("TiltON");
  EXPECT_TRUE(store->Tilt);
  EXPECT_FALSE(steerA->ActiveSelf());
  EXPECT_TRUE(At("/Canvas/PausePanel/TiltOn")->ActiveSelf());
  manager->GameMenu("TiltOff");
  EXPECT_TRUE(steerA->ActiveSelf());
  manager->GameMenu("SoundOff");
  EXPECT_TRUE(audio->EffectsA()->Mute());
  EXPECT_TRUE(At("/Canvas/PausePanel/SoundOff")->ActiveSelf());
  manager->GameMenu("SoundOn");
  EXPECT_FALSE(audio->EffectsA()->Mute());
  manager->GameMenu("MusicOff");
  EXPECT_TRUE(audio->MusicSource()->Mute());
  EXPECT_FALSE(store->Music);
  int clicks = Played("Audio/Click");
  for (const char* other : {"win ", "WIN", "pause", ""}) manager->GameMenu(other);
  EXPECT_EQ(Played("Audio/Click"), clicks + 4);
  EXPECT_FALSE(Shown("/Canvas/WinPanel"));
}

}  // namespace
}  // namespace zv
