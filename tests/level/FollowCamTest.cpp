#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "level/FollowCam.h"

namespace zv {
namespace {

using test::TestEngine;

constexpr float kFrame = 1.0f / 60;

// A car body floating in zero gravity, driven by setting its velocity, and the camera rig, whose
// pivot's local -x points at the course.
class FollowCamTest : public ::testing::Test {
 protected:
  void Build(Vec3 rigAt, Vec3 carAt = {0, 0, 0}) {
    e->GetPhysics().SetGravity({0, 0, 0});
    Json carEntry = {{"name", "Car"},
                     {"tag", "car"},
                     {"position", {carAt.x, carAt.y, carAt.z}},
                     {"components", {{{"type", "RigidBody"}}, {{"type", "BoxCollider"}}}}};
    Json rigEntry = {{"name", "Rig"},
                     {"position", {rigAt.x, rigAt.y, rigAt.z}},
                     {"components", {{{"type", "FollowCam"}}}},
                     {"children",
                      {{{"name", "Pivot"},
                        {"position", {1, 0, 0}},
                        {"children", {{{"name", "Camera"}, {"position", {0, 0.5, 0}}}}}}}}};
    ASSERT_TRUE(e->LoadSceneFromJson("S", Json{{"objects", {carEntry, rigEntry}}}))
        << e->FatalError();
    car = e->Find("Car");
    body = car->GetComponent<RigidBody>();
    rig = e->Find("Rig");
    pivot = e->Find("Pivot");
    cam = e->Find("Camera");
    follow = rig->GetComponent<FollowCam>();
  }
  // Frames with the car held at one velocity.
  void Drive(const Vec3& v, int frames) {
    for (int i = 0; i < frames; ++i) {
      body->SetVelocity(v);
      e.Frames(1);
    }
  }

  TestEngine e;
  Object* car = nullptr;
  RigidBody* body = nullptr;
  Object* rig = nullptr;
  Object* pivot = nullptr;
  Object* cam = nullptr;
  FollowCam* follow = nullptr;
};

TEST_F(FollowCamTest, StillCarBringsTheRigInToThreeInAboutOneAndAHalfSeconds) {
  Build({4.5f, 0, 0});
  Drive({0, 0, 0}, 90);
  EXPECT_NEAR(rig->Position().x, 3, 1e-4f);
  Drive({0, 0, 0}, 1);
  float in = rig->Position().x;
  EXPECT_LE(in, 3);
  EXPECT_GT(in, 3 - kFrame - 1e-4f);  // at most one frame past the bound
  Drive({0, 0, 0}, 60);
  EXPECT_EQ(rig->Position().x, in);
  EXPECT_EQ(follow->Target, car);
}

TEST_F(FollowCamTest, SideDistanceDriftsWithinItsBandOnlyFromTheNearSide) {
  struct Case {
    const char* what;
    float rigX;
    float speed;
    int frames;
    float lo, hi;
  };
  const Case cases[] = {
      {"speed exactly 5 is slow", 4.5f, 5, 30, 4.0f, 4.0f},
      {"just above 5 is fast", 4.5f, 5.01f, 30, 5.0f, 5.0f},
      {"far out stays while fast", 8, 10, 120, 8, 8},
      {"far out comes in when slow", 8, 1, 330, 3 - kFrame, 3},
      {"close in stays while slow", 2, 0, 120, 2, 2},
      {"close in goes out when fast", 2, 10, 270, 6, 6 + kFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e = TestEngine();
    Build({c.rigX, 0, 0});
    Drive({0, 0, c.speed}, c.frames);
    ASSERT_EQ(body->Velocity().Length(), c.speed);
    EXPECT_GE(rig->Position().x, c.lo - 1e-4f);
    EXPECT_LE(rig->Position().x, c.hi + 1e-4f);
  }
}

TEST_F(FollowCamTest, RigRidesAboveTheCarUnlessItHasFallenOff) {
  struct Case {
    float carY;
    float rigY;
  };
  const Case cases[] = {{2, 3}, {-15, -14}, {-20, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carY);
    e = TestEngine();
    Build({3, 7, 0}, {0, c.carY, 0});
    Drive({0, 0, 12}, 30);
    EXPECT_NEAR(rig->Position().y, c.rigY, 1e-4f);
    EXPECT_NEAR(rig->Position().z, car->Position().z, 1e-4f);
    EXPECT_GT(car->Position().z, 5);
    // The camera aims at the car.
    Vec3 toCar = (car->Position() - cam->Position()).Normalized();
    EXPECT_NEAR(Dot(toCar, cam->Forward()), 1, 1e-4f);
  }
}

TEST_F(FollowCamTest, ZoomEasesInAfterStartAndOutAfterFinishAndHoldsOnAnyOtherText) {
  Build({3, 0, 0});
  follow->CamAni("Finish");
  Drive({}, 60);
  EXPECT_EQ(pivot->LocalPosition(), Vec3(0, 0, 0));  // set back from the scene's (1, 0, 0) at start

  follow->CamAni("Start");
  Drive({}, 1);
  EXPECT_NEAR(pivot->LocalPosition().x, -2.7f * kFrame * 0.5f, 1e-6f);
  Drive({}, 83);
  // Each frame covers dt / 2 of what is left: about half the way in 1.4 s.
  float expected = -2.7f * (1 - std::pow(1 - kFrame * 0.5f, 84.0f));
  EXPECT_NEAR(pivot->LocalPosition().x, expected, 1e-3f);
  EXPECT_NEAR(pivot->LocalPosition().x, -1.35f, 0.02f);

  Vec3 held = pivot->LocalPosition();
  follow->CamAni("start");
  Drive({}, 60);
  EXPECT_EQ(pivot->LocalPosition(), held);

  follow->CamAni("Finish");
  Drive({}, 600);
  EXPECT_LT(pivot->LocalPosition().x, 0);
  EXPECT_GT(pivot->LocalPosition().x, held.x * 0.01f);
  EXPECT_EQ(pivot->LocalPosition().y, 0);
  EXPECT_EQ(pivot->LocalPosition().z, 0);

  // A long frame takes the pivot all the way, never past it.
  follow->CamAni("Start");
  e->Frame(3.0f);
  EXPECT_EQ(pivot->LocalPosition(), Vec3(-2.7f, 0, 0));
}

TEST_F(FollowCamTest, PausedGameHoldsDriftAndZoomButFollowsHeightAndCourse) {
  Build({4, 0, 0});
  follow->CamAni("Start");
  Drive({0, 0, 10}, 30);
  Vec3 rigBefore = rig->Position();
  Vec3 pivotBefore = pivot->LocalPosition();
  ASSERT_LT(pivotBefore.x, 0);

  e->GetTime().SetTimeScale(0);
  car->SetPosition({0, 4, 40});
  Drive({0, 0, 10}, 30);
  EXPECT_EQ(rig->Position().x, rigBefore.x);
  EXPECT_EQ(pivot->LocalPosition(), pivotBefore);
  EXPECT_NEAR(rig->Position().y, 5, 1e-5f);
  EXPECT_NEAR(rig->Position().z, 40, 1e-5f);

  e->GetTime().SetTimeScale(1);
  Drive({0, 0, 10}, 1);
  EXPECT_NEAR(rig->Position().x, rigBefore.x + kFrame, 1e-5f);
}

}  // namespace
}  // namespace zv
