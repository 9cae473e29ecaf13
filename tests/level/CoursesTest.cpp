#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "level/DriveScript.h"
#include "level/EXplociveShockWave.h"
#include "level/GameManager.h"
#include "platform/engine/Rendering.h"
#include "platform/physics/Colliders.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

// How a run of one level ended. A car that neither wins nor dies within the limit is stuck
// (on its roof, or in a hollow): the player would have to press the stuck button.
struct CourseRun {
  bool won = false, dead = false;
  float time = 0;  // the level timer, not wrapped at a minute
  float goal = 0;
  int coins = 0, total = 0;
  float z = 0;
  std::string errors;
};

std::string Describe(const CourseRun& r) {
  std::ostringstream s;
  s << (r.won    ? "won"
        : r.dead ? "dead"
                 : "stuck")
    << " in " << r.time << " s of a " << r.goal << " s goal with " << r.coins << "/" << r.total
    << " coins, car at z=" << r.z;
  return s.str();
}

// Plays a level on the real Game scene with a car and a script whose frames count from 1 at the
// first frame of the scene (the way tools/course_search.py finds them).
CourseRun Play(int level, int car, const std::string& scriptText) {
  CourseRun r;
  InputScript script;
  std::string error;
  if (!script.Parse(scriptText, &error)) {
    r.errors = error;
    return r;
  }
  test::TestEngine e;
  if (!e->LoadSceneNow("Boot")) {
    r.errors = e->FatalError();
    return r;
  }
  e.Frames(1);
  InstanceManager* store = InstanceManager::Instance(*e);
  store->CurrentLevel = level;
  store->LastCarSlected = car;
  if (!e->LoadSceneNow("Game")) {
    r.errors = e->FatalError();
    return r;
  }
  auto* manager = e->FindObjectOfType<GameManager>();
  auto* drive = e->FindObjectOfType<DriveScript>();
  r.goal = manager->TimeGoals()[level];
  Object* win = FindByPath(*e, "/Canvas/WinPanel");
  Object* dead = FindByPath(*e, "/Canvas/DeadPanel");
  // Long enough for any losing car to show how it loses, and for a winner to be late.
  int limit = static_cast<int>((r.goal + 10) * 60);
  for (int frame = 1; frame <= limit; ++frame) {
    script.Apply(*e, frame);
    e.Frames(1);
    if ((r.won = win->ActiveInHierarchy()) || (r.dead = dead->ActiveInHierarchy())) break;
  }
  r.time = manager->Timer();
  r.coins = manager->CoinsCollected();
  r.total = manager->TotalCoins();
  r.z = drive->Obj().Position().z;
  for (const LogEntry& entry : e->GetLog().Captured())
    if (entry.level == LogLevel::Error) r.errors += entry.text + "\n";
  return r;
}

std::string ScriptFor(int level, int car) {
  char name[64];
  std::snprintf(name, sizeof name, "/tests/data/courses/level%02d_car%d.txt", level + 1, car);
  std::ifstream in(std::string(ZV_SOURCE_DIR) + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first three levels teach: the throttle alone wins them. Every later one has a piece that
// full throttle cannot pass (a flip jump, a crest under saws, a saw over a jump).
constexpr bool kHeldThrottleWins[22] = {true,  true,  true,  false, false, false, false, false,
                                        false, false, false, false, false, false, false, false,
                                        false, false, false, false, false, false};

class Course : public ::testing::TestWithParam<int> {};

TEST_P(Course, TheThrottleAloneWinsOnlyTheFirstThree) {
  int level = GetParam();
  CourseRun r = Play(level, 0, "1 press /Canvas/MainPanel/Accelerate\n");
  ASSERT_EQ(r.errors, "");
  bool inTime = r.won && r.time <= r.goal;
  EXPECT_EQ(inTime, kHeldThrottleWins[level]) << "level " << level + 1 << ": " << Describe(r);
}

TEST_P(Course, TheScriptsWinWithEveryCoinInsideTheGoal) {
  int level = GetParam();
  // Car 0 is the slowest car, car 2 the fastest.
  for (int car : {0, 2}) {
    SCOPED_TRACE("level " + std::to_string(level + 1) + " car " + std::to_string(car));
    std::string script = ScriptFor(level, car);
    ASSERT_NE(script, "") << "no script";
    CourseRun r = Play(level, car, script);
    ASSERT_EQ(r.errors, "");
    EXPECT_TRUE(r.won) << Describe(r);
    EXPECT_EQ(r.coins, r.total) << Describe(r);
    EXPECT_GT(r.total, 0);
    EXPECT_LE(r.time, r.goal) << Describe(r);
    if (car == 0) {
      // A good run with the slowest car uses most of the goal, with a little to spare.
      EXPECT_GE(r.time, 0.70f * r.goal) << Describe(r);
      EXPECT_LE(r.time, 0.95f * r.goal) << Describe(r);
    }
  }
}

// What the player sees of a hazard, from the side, is what kills: a pit's spikes are as long as
// its trigger and a saw's blade as tall and as wide.
TEST_P(Course, EveryHazardLooksAsBigAsItsTrigger) {
  int level = GetParam();
  test::TestEngine e;
  ASSERT_TRUE(e->LoadSceneNow("Boot")) << e->FatalError();
  e.Frames(1);
  InstanceManager::Instance(*e)->CurrentLevel = level;
  ASSERT_TRUE(e->LoadSceneNow("Game")) << e->FatalError();
  Object* root = FindByPath(*e, "/Levels/Level" + std::to_string(level + 1));
  ASSERT_NE(root, nullptr);
  int hazards = 0;
  for (Object* o : root->Children()) {
    if (!o->GetComponent<EXplociveShockWave>()) continue;
    ++hazards;
    auto* trigger = o->GetComponent<BoxCollider>();
    auto* look = o->GetComponent<MeshRenderer>();
    ASSERT_TRUE(trigger && look) << o->Name();
    EXPECT_TRUE(trigger->isTrigger) << o->Name();
    EXPECT_FLOAT_EQ(look->size.y, trigger->size.y) << o->Name();
    EXPECT_FLOAT_EQ(look->size.z, trigger->size.z) << o->Name();
    if (look->mesh == "cylinder") {  // a saw, with its own whirr among the level's sounds
      Object* whirr = o->FindChild("Whirr");
      ASSERT_NE(whirr, nullptr) << o->Name();
      EXPECT_EQ(whirr->Tag(), "Audio");
    }
  }
  EXPECT_GT(hazards, 0);
}

INSTANTIATE_TEST_SUITE_P(Level, Course, ::testing::Range(0, 22),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::to_string(i.param + 1);
                         });

}  // namespace
}  // namespace zv
