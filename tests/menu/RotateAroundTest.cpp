// The garage camera rig: idle spin, swipes, the views and the hand-back to the idle view.
#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "menu/RotateAround.h"

namespace zv {
namespace {

constexpr float kStep = 0.02f;  // one frame, one physics step

class Rig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(e.Load("Garage", R"({"objects": [
      {"name": "LevelPanel", "active": false},
      {"name": "Turntable", "components": [{"type": "RotateAround", "LevelPAnel": "/LevelPanel"}],
       "children": [{"name": "Pivot", "children": [{"name": "Camera", "position": [0, 3, -6]}]}]}]})"))
        << e->FatalError();
    levelPanel = e->ActiveScene().Roots()[0];
    table = e->Find("Turntable");
    pivot = table->Child(0);
    camera = pivot->Child(0);
    rig = table->GetComponent<RotateAround>();
    Step(1);  // the start step
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) e->Frame(kStep);
  }
  float Yaw() { return table->Rotation().EulerAngles().y; }
  // 1 when two rotations are the same orientation.
  static float Match(const Quat& a, const Quat& b) {
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
  }
  void Swipe(float dx) {
    e->GetInput().TouchDown({600, 400});
    e->GetInput().TouchMove({dx, 0});
  }

  test::TestEngine e;
  Object* levelPanel = nullptr;
  Object* table = nullptr;
  Object* pivot = nullptr;
  Object* camera = nullptr;
  RotateAround* rig = nullptr;
};

TEST_F(Rig, IdleSpinsFiveDegreesASecondWithThePivotAlongAndEasesTheCameraIn) {
  Vec3 start{0, 3, -6}, target{0, 1.42f, -3.056f};
  Step(49);  // one second of physics steps in all
  EXPECT_NEAR(Yaw(), 5.0f, 1e-3f);
  EXPECT_GT(Match(pivot->Rotation(), table->Rotation()), 0.99999f);
  float left = std::pow(1.0f - 2.5f * kStep, 50.0f);
  Vec3 expected = target + (start - target) * left;
  EXPECT_NEAR(camera->LocalPosition().y, expected.y, 1e-3f);
  EXPECT_NEAR(camera->LocalPosition().z, expected.z, 1e-3f);
  EXPECT_EQ(rig->View(), "");
  EXPECT_TRUE(rig->IdleAllowed());
}

TEST_F(Rig, SwipesTurnTheTableInAnyViewButNotUnderTheLevelPanel) {
  struct Case {
    const char* view;
    bool levelPanel;
    float dx, turn;
    bool spinsAfter;  // once the finger is off
  } cases[] = {{"", false, 30, 3, true},
               {"paintSelect", false, 30, 3, false},
               {"", true, 30, 0, true},
               {"TireSelect", true, -20, 0, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "view \"" << c.view << "\" level panel " << c.levelPanel);
    SetUp();
    levelPanel->SetActive(c.levelPanel);
    rig->CamAni(c.view);
    Step(1);
    float before = Yaw();
    Swipe(c.dx);
    Step(1);
    EXPECT_NEAR(std::remainder(Yaw() - before, 360.0f), c.turn, 1e-3f);
    // A finger at rest turns nothing and holds the idle spin.
    Step(10);
    EXPECT_NEAR(std::remainder(Yaw() - before, 360.0f), c.turn, 1e-3f);
    e->GetInput().TouchUp();
    float lifted = Yaw();
    Step(10);
    EXPECT_NEAR(std::remainder(Yaw() - lifted, 360.0f), c.spinsAfter ? 1.0f : 0.0f, 1e-3f);
  }
}

TEST_F(Rig, ViewsSwingThePivotAndOnlyTheWheelViewsMoveTheCamera) {
  rig->CamAni("TireSelect");
  Step(300);
  EXPECT_FALSE(rig->IdleAllowed());
  EXPECT_GT(Match(pivot->Rotation(), Quat::Euler(0, 131.04f, 0)), 0.99999f);
  Vec3 close{-0.155f, 0.5f, -2.135f};
  EXPECT_LT((camera->LocalPosition() - close).Length(), 1e-3f);

  struct Case {
    const char* view;
    Vec3 pivot;
  } holds[] = {{"SpeedSelect", {17, 180, 0}}, {"paintSelect", {10, 154.354f, 0}}};
  for (auto& c : holds) {
    Vec3 cameraAt = camera->LocalPosition();
    float yaw = Yaw();
    rig->CamAni(c.view);
    Swipe(300);  // the table turns; the pivot is pulled back to its view all the same
    Step(1);
    e->GetInput().TouchUp();
    Step(300);
    EXPECT_GT(Match(pivot->Rotation(), Quat::Euler(c.pivot)), 0.99999f) << c.view;
    EXPECT_EQ(camera->LocalPosition(), cameraAt) << c.view;
    EXPECT_NEAR(std::remainder(Yaw() - yaw, 360.0f), 30.0f, 1e-2f) << c.view;
  }
}

TEST_F(Rig, ACloseViewLogsCloseEachFrameUntilThePivotIsRoundThenIdles) {
  rig->CamAni("paintSelect");
  Step(300);
  e->GetLog().ClearCaptured();
  rig->CamAni("ClosepaintSelect");
  int frames = 0;
  while (rig->View() != "" && frames < 300) {
    Step(1);
    ++frames;
  }
  ASSERT_EQ(rig->View(), "");
  EXPECT_GT(frames, 1);
  EXPECT_EQ(e->GetLog().Count("Close"), frames);
  EXPECT_TRUE(rig->IdleAllowed());
  // Handed over before the pivot reached the close view's own target.
  EXPECT_LT(pivot->Rotation().Normalized().y, 0.8011158f);
  EXPECT_LT(Match(pivot->Rotation(), Quat::Euler(0, 87.4f, 0)), 0.999f);
  float yaw = Yaw();
  Step(5);
  EXPECT_NEAR(std::remainder(Yaw() - yaw, 360.0f), 0.5f, 1e-3f);
  EXPECT_EQ(e->GetLog().Count("Close"), frames);

  // Already round: the close view lasts one frame.
  SetUp();
  e->GetLog().ClearCaptured();
  rig->CamAni("ClosepaintSelect");
  Step(1);
  EXPECT_EQ(rig->View(), "");
  EXPECT_EQ(e->GetLog().Count("Close"), 1);
}

// The turntable's quaternion changes sign after a long idle spin; the hand-back must not care.
TEST_F(Rig, TheCloseViewLastsAsLongAfterAnyLengthOfIdleSpin) {
  auto closeFrames = [&](float idleSeconds) {
    SetUp();
    table->SetRotation(Quat::Euler(0, 87.4f, 0));  // where the menu scene turns it to
    Step(static_cast<int>(idleSeconds / kStep));
    rig->CamAni("paintSelect");
    Step(300);
    rig->CamAni("ClosepaintSelect");
    int frames = 0;
    while (rig->View() != "" && frames < 300) {
      Step(1);
      ++frames;
    }
    return frames;
  };
  int afterOneSecond = closeFrames(1);
  EXPECT_GT(afterOneSecond, 1);
  for (float idle : {30.0f, 60.0f, 100.0f, 150.0f})
    EXPECT_NEAR(closeFrames(idle), afterOneSecond, 1) << idle << " s of idle spin";
}

TEST_F(Rig, AnUnknownViewIsTheIdleViewAndIsClearedOnlyWhileIdlingIsAllowed) {
  rig->CamAni("Paintselect");
  Step(1);
  EXPECT_EQ(rig->View(), "");

  rig->CamAni("paintSelect");
  Step(1);
  rig->CamAni("bogus");
  float yaw = Yaw();
  Step(20);
  EXPECT_EQ(rig->View(), "bogus");
  EXPECT_FALSE(rig->IdleAllowed());
  EXPECT_NEAR(std::remainder(Yaw() - yaw, 360.0f), 0.0f, 1e-4f);
  Vec3 target{0, 1.42f, -3.056f};
  Step(300);
  EXPECT_LT((camera->LocalPosition() - target).Length(), 1e-3f);
}

}  // namespace
}  // namespace zv
