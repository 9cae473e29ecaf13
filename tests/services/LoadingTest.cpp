#include <gtest/gtest.h>

#include "TestSupport.h"
#include "services/Loading.h"

namespace zv {
namespace {

// Two tiny scenes; "A" holds the loading panel.
class LoadingTest : public ::testing::Test {
 protected:
  LoadingTest() {
    dir.Write(
        "scenes/A.json",
        R"({"objects": [{"name": "Panel", "components": [{"type": "Loading"}]}, {"name": "InA"}]})");
    dir.Write("scenes/B.json", R"({"objects": [{"name": "InB"}]})");
    dir.Write("scenes/Boot.json",
              R"({"objects": [{"name": "Boot", "components": [{"type": "MenuLoader"}]}]})");
    dir.Write("scenes/Menu.json", R"({"objects": [{"name": "InMenu"}]})");
    e = std::make_unique<test::TestEngine>(dir.Path());
  }
  Loading* Panel() { return (*e)->Find("Panel")->GetComponent<Loading>(); }
  // Frames until scene B has taken over; -1 if it never does.
  int FramesUntil(const char* name, int limit) {
    for (int i = 1; i <= limit; ++i) {
      e->Frames(1);
      if ((*e)->Find(name)) return i;
    }
    return -1;
  }

  test::TempDir dir;
  std::unique_ptr<test::TestEngine> e;
};

TEST_F(LoadingTest, WaitsOneGameSecondAndAFrameThenLoadsWithHeldActivation) {
  ASSERT_TRUE((*e)->LoadSceneNow("A"));
  Panel()->callLoad("B");
  // Frame 60 ends the wait, 61 starts the load, which stands ready at its end (0.9);
  // 62 allows activation and the new scene takes over at the end of that frame.
  EXPECT_EQ(FramesUntil("InB", 200), 62);
  EXPECT_EQ((*e)->GetScenes().ActiveSceneName(), "B");
  EXPECT_EQ((*e)->RoutineCount(), 0u);
}

TEST_F(LoadingTest, AtTimeScaleZeroTheWaitStandsStill) {
  ASSERT_TRUE((*e)->LoadSceneNow("A"));
  (*e)->GetTime().SetTimeScale(0);
  Panel()->callLoad("B");
  EXPECT_EQ(FramesUntil("InB", 300), -1);
  (*e)->GetTime().SetTimeScale(1);
  EXPECT_EQ(FramesUntil("InB", 200), 62);
}

TEST_F(LoadingTest, ReloadingTheSceneOnShowWorks) {
  ASSERT_TRUE((*e)->LoadSceneNow("A"));
  Object* oldPanel = (*e)->Find("Panel");
  Panel()->loading("A");  // a routine made but not started does nothing
  e->Frames(120);
  EXPECT_EQ((*e)->Find("Panel"), oldPanel);
  Panel()->callLoad("A");
  e->Frames(62);
  ASSERT_NE((*e)->Find("Panel"), nullptr);
  EXPECT_NE((*e)->Find("Panel"), oldPanel);
}

TEST_F(LoadingTest, BootOpensTheMenuAtOnce) {
  ASSERT_TRUE((*e)->LoadSceneNow("Boot"));
  e->Frames(1);
  EXPECT_EQ((*e)->GetScenes().ActiveSceneName(), "Menu");
  EXPECT_NE((*e)->Find("InMenu"), nullptr);
}

}  // namespace
}  // namespace zv
