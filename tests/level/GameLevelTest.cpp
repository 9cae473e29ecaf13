#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "level/DriveScript.h"
#include "level/GameManager.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

// Boots the game, then opens the game scene on the given level and car.
class GameScene : public ::testing::Test {
 protected:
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
  // Runs until the car wins or dies, or `seconds` pass; true when it won.
  bool DriveOut(float seconds) {
    for (int i = 0; i < seconds * 60; ++i) {
      e.Frames(1);
      if (Shown("/Canvas/WinPanel")) return true;
      if (Shown("/Canvas/DeadPanel")) return false;
    }
    return false;
  }

  test::TestEngine e;
  InstanceManager* store = nullptr;
  GameManager* manager = nullptr;
  DriveScript* drive = nullptr;
};

TEST_F(GameScene, EveryCourseIsFinishedWithTheAcceleratorHeld) {
  for (int level = 0; level < 3; ++level) {
    Open(level);
    Press("/Canvas/MainPanel/Accelerate");
    bool won = DriveOut(60);
    EXPECT_TRUE(won) << "level " << level << " car at z=" << drive->Obj().Position().z
                     << " y=" << drive->Obj().Position().y << " dead=" << drive->IsDead();
    if (won) printf("level %d: %s s, coins %d/%d\n", level, FormatTime(manager->Seconds()).c_str(), manager->CoinsCollected(), manager->TotalCoins());
  }
}

}  // namespace
}  // namespace zv
