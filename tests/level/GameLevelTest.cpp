#include <gtest/gtest.h>

#include <functional>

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

  Click("/Canvas/WinPanel/Next");
  EXPECT_TRUE(Shown("/Canvas/LoadingPanel"));
  RunUntil(
      [&] {
        return e->FindObjectOfType<GameManager>() != manager && e->FindObjectOfType<GameManager>();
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

TEST_F(GameScene, TheStartLineDecidesWhatTheFinishAndCoinsDo) {
  // Before the start line a coin is a hazard too.
  Object* coin = e->Find("Coin1");
  drive->Obj().SetPosition(coin->Position());
  e.Frames(3);
  EXPECT_TRUE(drive->IsDead());
  EXPECT_TRUE(Shown("/Canvas/DeadPanel"));
  EXPECT_EQ(manager->CoinsCollected(), 0);
  EXPECT_EQ(Played("Audio/Coin"), 0);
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
    RunUntil([&] { return e->FindObjectOfType<GameManager>() != manager; }, 200);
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
