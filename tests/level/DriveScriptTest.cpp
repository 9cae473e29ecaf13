/*
 * Drives the car of the TestCourse scene by buttons, keys and tilt, and checks the resulting
 * speed, wheel torque, spin, engine pitch, sparks and stuck button. The fixture loads the scene,
 * finds the car and runs one frame; tests then set inputs, run frames of 1/60 s and read the car's
 * state. Inputs stay held until they are released, so the order of presses, releases and frames
 * decides what is measured. The last test needs no car and checks that shutdown flushes the
 * preferences.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "TestSupport.h"
#include "app/InputScript.h"
#include "level/DriveScript.h"
#include "services/AudioManager.h"
#include "services/InstanceManager.h"

namespace zv {
namespace {

// The test course: flat ground, a 15 degree ramp at z = 300, the start line at z = 10.
class TestCourse : public ::testing::Test {
 protected:
  // The flip test also calls this before each case, so the car pointer has to be looked up anew
  // after every load.
  void SetUp() override {
    ASSERT_TRUE(e->LoadSceneNow("TestCourse")) << e->FatalError();
    car = e->FindObjectOfType<DriveScript>();
    ASSERT_NE(car, nullptr);
    e.Frames(1);
  }
  Button* Btn(const char* name) {
    return FindByPath(*e, std::string("/Canvas/") + name)->GetComponent<Button>();
  }
  float Speed() { return car->Body()->Velocity().Length(); }
  // Reads the pitch from the audio backend's voice, so a pitch that never got that far would fail
  // the tests.
  float EnginePitch() {
    auto* hum = AudioManager::Instance(*e)->EngineSource();
    return e.audio->VoiceState(hum->Voice()).pitch;
  }
  // Rounds to whole frames: 0.5 s is 30 frames.
  void Seconds(float s) { e.Frames(static_cast<int>(std::lround(s * 60))); }
  // Lifts the car high above the course, at rest, so the flip torques act alone.
  void IntoTheAir() {
    car->Obj().SetPosition({0, 80, 0});
    car->Body()->SetVelocity({});
    car->Body()->SetAngularVelocity({});
    e.Frames(2);
  }

  test::TestEngine e;
  DriveScript* car = nullptr;
};

TEST_F(TestCourse, AcceleratorReachesAndHoldsTopSpeed) {
  Btn("Accelerate")->Press();
  Seconds(6);
  // Starting values that the first sample replaces, so the two seconds of samples alone set the
  // range.
  float lo = FLT_MAX, hi = 0;
  for (int i = 0; i < 120; ++i) {
    e.Frames(1);
    lo = std::min(lo, Speed());
    hi = std::max(hi, Speed());
  }
  EXPECT_GT(lo, car->maxSpeed - 1.0f);
  EXPECT_LT(hi, car->maxSpeed + 0.5f);
  EXPECT_GT(car->Obj().Position().z, 100);
  // At top speed the expected pitch is about 3.6, because Speed() and maxSpeed then nearly cancel.
  EXPECT_NEAR(EnginePitch(), Speed() * 3.6f / car->maxSpeed, 0.01f);  // pitch follows speed
  EXPECT_TRUE(car->Obj().FindChild("SkidMark")->ActiveSelf());
}

TEST_F(TestCourse, ReverseBacksUpAndReleasedWheelsRollFreely) {
  Btn("Reverse")->Press();
  Seconds(2);
  EXPECT_LT(car->Body()->Velocity().z, -3);
  // Reverse has to be let go first, since holding both pedals is a case of its own, tested below.
  Btn("Reverse")->Release();
  Btn("Accelerate")->Press();
  Seconds(4);
  Btn("Accelerate")->Release();
  float atRelease = Speed();
  Seconds(1);
  for (WheelCollider* w : car->Wheels()) {
    EXPECT_EQ(w->MotorTorque(), 0);
    EXPECT_EQ(w->BrakeTorque(), 0);
  }
  // One second of coasting may cost at most a fifth of the speed: from 20, more than 16 must
  // remain.
  EXPECT_GT(Speed(), atRelease * 0.8f);
  EXPECT_GT(car->Body()->Velocity().z, 0);
}

TEST_F(TestCourse, BothPedalsDriveForwardOnTheGroundAndKeepTheirTorquesInTheAir) {
  Btn("Accelerate")->Press();
  Btn("Reverse")->Press();
  // On the ground the pair of pedals gives each wheel 40 * 0.02 = 0.8 times maxTorque.
  Seconds(1);
  for (WheelCollider* w : car->Wheels())
    EXPECT_FLOAT_EQ(w->MotorTorque(), car->maxTorque * 40 * 0.02f);
  IntoTheAir();
  for (WheelCollider* w : car->Wheels())
    EXPECT_FLOAT_EQ(w->MotorTorque(), car->maxTorque * 40 * 0.02f);
  // This leaves Accelerate held alone, which does zero the torque in the air. The torque kept
  // above therefore depends on both pedals being down, not just on being airborne.
  Btn("Reverse")->Release();
  e.Frames(2);
  for (WheelCollider* w : car->Wheels())
    EXPECT_EQ(w->MotorTorque(), 0);  // accelerate alone, airborne
}

TEST_F(TestCourse, FlipsKeysAndTiltTurnTheCarAboutX) {
  const float kNearest04 = 0.4f;  // the float nearest 0.4 lies just above it
  struct Case {
    const char* what;
    bool front, back, keyD, keyA, tiltOn;
    float tiltX;
    float sense;  // expected spin in units of one flip torque
  } cases[] = {
      {"front flip", true, false, false, false, false, 0, 1},
      {"back flip", false, true, false, false, false, 0, -1},
      {"both flips: front wins", true, true, false, false, false, 0, 1},
      {"key D", false, false, true, false, false, 0, 1},
      {"key A", false, false, false, true, false, 0, -1},
      {"keys D and A cancel", false, false, true, true, false, 0, 0},
      {"front flip and key D add", true, false, true, false, false, 0, 2},
      {"front flip and key A cancel", true, false, false, true, false, 0, 0},
      {"tilt right", false, false, false, false, true, kNearest04, 1},
      {"tilt left", false, false, false, false, true, -kNearest04, -1},
      {"tilt below threshold", false, false, false, false, true, 0.39f, 0},
      {"tilt with tilt control off", false, false, false, false, false, 0.9f, 0},
      {"keys work with tilt off", false, false, true, false, false, 0.9f, 1},
  };
  // The unit: 20000 x frame time about x, added by hand each frame for as long as each case runs.
  IntoTheAir();
  // Sixty frames of 20000 / 60, about 333 each, build up the spin that one flip input should give
  // in the same time. Measuring it here spares the test from knowing the car's inertia.
  const float frameTime = 1.0f / 60;
  for (int i = 0; i < 60; ++i) {
    car->Body()->AddTorque({20000 * frameTime, 0, 0});
    e->Frame(frameTime);
  }
  float unit = car->Body()->AngularVelocity().x;
  // The unit is a divisor below, so a spin near zero would make the ratios meaningless.
  ASSERT_GT(unit, 0.1f);
  for (auto& c : cases) {
    SetUp();
    // The engine outlives the scene load, so inputs of the previous case are cleared before
    // IntoTheAir runs its two frames; a key still held would add spin there.
    car->FrontFlipButtion(0);
    car->backFlipButtion(0);
    e->GetInput().SetKey(Key::D, false);
    e->GetInput().SetKey(Key::A, false);
    e->GetInput().SetAcceleration({});
    IntoTheAir();
    InstanceManager::Instance(*e)->Tilt = c.tiltOn;
    car->FrontFlipButtion(c.front ? 1 : 0);
    car->backFlipButtion(c.back ? 1 : 0);
    e->GetInput().SetKey(Key::D, c.keyD);
    e->GetInput().SetKey(Key::A, c.keyA);
    e->GetInput().SetAcceleration({c.tiltX, 0, 0});
    e.Frames(60);  // long enough that a frame's torque still waiting for its step hardly counts
    float spin = car->Body()->AngularVelocity().x;
    // A torque one frame late costs 1/60 of a unit, about 0.017, and 0.033 when two inputs add up.
    // Both stay within 0.04.
    EXPECT_NEAR(spin / unit, c.sense, 0.04f) << c.what;
    EXPECT_NEAR(car->Body()->AngularVelocity().y, 0, 1e-4f) << c.what;
    EXPECT_NEAR(car->Body()->AngularVelocity().z, 0, 1e-4f) << c.what;
  }
}

TEST_F(TestCourse, ButtonActionsOtherThanPressAndReleaseChangeNothing) {
  car->ForwordButtion(1);
  car->ForwordButtion(2);
  // Neither 2 nor -1 may undo the press made by 1; only 0 does.
  car->ForwordButtion(-1);
  EXPECT_TRUE(car->Forward());
  car->ForwordButtion(0);
  EXPECT_FALSE(car->Forward());
}

TEST_F(TestCourse, PlaneLockPinsTheCarToXZero) {
  car->Obj().SetPosition({1.5f, 1, 0});
  e.Frames(1);
  // Exact equality after a single frame: the car is put back at once, not eased towards zero.
  EXPECT_EQ(car->Obj().Position().x, 0);
}

TEST_F(TestCourse, StuckButtonPitchFloorAndSkidMarkFollowSpeed) {
  Object* boom = FindByPath(*e, "/Canvas/Boom");
  Object* skid = car->Obj().FindChild("SkidMark");
  Seconds(1);
  EXPECT_FLOAT_EQ(EnginePitch(), 0.56f);  // at rest
  EXPECT_FALSE(skid->ActiveSelf());
  boom->SetActive(true);
  Seconds(0.5f);
  EXPECT_TRUE(boom->ActiveSelf());  // before the start line the button is left alone
  // Switched off by hand again, so that finding it off after the drive shows that a fast car does
  // not bring it up.
  boom->SetActive(false);

  Btn("Accelerate")->Press();
  Seconds(3);
  ASSERT_TRUE(car->Started());
  EXPECT_FALSE(boom->ActiveSelf());
  EXPECT_TRUE(skid->ActiveSelf());
  Btn("Accelerate")->Release();
  // Slows the car directly instead of waiting for it to roll out. Accelerate is released first, or
  // it would speed the car up again during the two frames.
  car->Body()->SetVelocity({0, 0, 1.0f});
  e.Frames(2);
  EXPECT_TRUE(boom->ActiveSelf());
  EXPECT_FLOAT_EQ(EnginePitch(), 0.56f);
  EXPECT_FALSE(skid->ActiveSelf());
}

TEST_F(TestCourse, AHardLandingThrowsSparksAndHarmsNothing) {
  auto sparks = [&] {
    int n = 0;
    for (Object* r : e->ActiveScene().Roots()) n += r->Name() == "Spark(Clone)";
    return n;
  };
  car->Obj().SetPosition({0, 6, 0});
  car->Obj().SetRotation(Quat::Euler(30, 0, 0));  // nose first: the hull meets the ground
  // Sparks remove themselves, so the highest count seen is kept; a single count at the end could
  // miss them.
  int most = 0;
  for (int i = 0; i < 90; ++i) {
    e.Frames(1);
    most = std::max(most, sparks());
  }
  EXPECT_GT(most, 0);
  EXPECT_FALSE(car->IsDead());
  EXPECT_FALSE(car->Started());
  e.Frames(60);
  EXPECT_EQ(sparks(), 0);  // each spark goes when its effect is over
}

TEST_F(TestCourse, ASparkTurnsByTheNegatedEulerAnglesOfALookAtWhatWasHit) {
  auto sparks = [&] {
    std::vector<Object*> out;
    for (Object* r : e->ActiveScene().Roots())
      if (r->Name() == "Spark(Clone)") out.push_back(r);
    return out;
  };
  Object* other = e->Find("Ground");
  ASSERT_NE(other, nullptr);
  struct Case {
    Vec3 contact;
  } cases[] = {{other->Position() + Vec3{3, 4, -5}}, {other->Position() + Vec3{-1, 6, 2}}};
  for (auto& c : cases) {
    // No frame runs between the cases, so sparks from earlier are still there and only the growth
    // by one counts.
    size_t before = sparks().size();
    Collision hit;
    hit.other = other;
    hit.contacts.push_back({c.contact});
    // Called directly with a made-up collision, which gives exact control of the contact point.
    car->OnCollisionEnter(hit);
    auto now = sparks();
    ASSERT_EQ(now.size(), before + 1);
    Object* spark = now.back();
    EXPECT_EQ(spark->Position(), c.contact);
    Vec3 look = Quat::LookRotation(other->Position() - c.contact, Vec3::Up()).EulerAngles();
    // Negating the three angles is in general not the inverse rotation, because the order in which
    // they are applied stays the same.
    Quat want = Quat::Euler(-look.x, -look.y, -look.z);
    Quat got = spark->Rotation();
    // A quaternion and its negative are the same rotation, hence the absolute value. A dot product
    // of 0.99999 allows about half a degree of difference.
    EXPECT_GT(std::fabs(want.x * got.x + want.y * got.y + want.z * got.z + want.w * got.w),
              0.99999f)
        << c.contact.x << "," << c.contact.y << "," << c.contact.z;
  }
  EXPECT_FALSE(car->IsDead());
}

TEST(EngineShutdown, AQuitFlushesThePreferenceStore) {
  test::TestEngine e;
  e->GetPrefs().SetInt("RemoveAds", 1);
  // SetInt alone must not reach the flushed store; otherwise the check after Shutdown would prove
  // nothing.
  EXPECT_FALSE(e.prefs->FlushedHasKey("RemoveAds"));
  e->Shutdown();
  EXPECT_EQ(e.prefs->FlushedInt("RemoveAds"), 1);
}

}  // namespace
}  // namespace zv
