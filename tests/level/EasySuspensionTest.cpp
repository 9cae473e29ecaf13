#include <gtest/gtest.h>

#include "TestSupport.h"
#include "level/EasySuspension.h"
#include "platform/physics/Colliders.h"

namespace zv {
namespace {

using test::TestEngine;

// A 1000 kg car on four wheels: each carries 250 kg.
Json Car(const std::string& name, float x, float target, Json suspension) {
  Json wheels = Json::array();
  const float corners[4][2] = {{-0.8f, 1.5f}, {0.8f, 1.5f}, {-0.8f, -1.5f}, {0.8f, -1.5f}};
  for (auto& c : corners)
    wheels.push_back({{"name", name + "Wheel"},
                      {"position", {c[0], -0.3, c[1]}},
                      {"components",
                       {{{"type", "WheelCollider"},
                         {"radius", 0.4},
                         {"suspensionDistance", 0.3},
                         {"suspensionSpring", {{"targetPosition", target}}}}}}});
  suspension["type"] = "EasySuspension";
  return {{"name", name},
          {"position", {x, 3, 0}},
          {"components",
           {{{"type", "RigidBody"}, {"mass", 1000}, {"centerOfMass", {0, -0.2, 0}}}, suspension}},
          {"children", wheels}};
}

TEST(EasySuspension, SpringsComeFromEachWheelsShareOfTheWeight) {
  struct Case {
    const char* what;
    float target;
    Json suspension;
    float travel;
  };
  const Case cases[] = {
      {"travel set for the rest position", 0.5f, Json::object(), 0.1962f},
      {"target 0 keeps the travel", 0, Json::object(), 0.3f},
      {"travel switched off", 0.5f, {{"setSuspensionDistance", false}}, 0.3f},
  };
  TestEngine e;
  e->GetPhysics().SetGravity({0, -9.81f, 0});
  Json objects = Json::array();
  for (size_t i = 0; i < std::size(cases); ++i)
    objects.push_back(Car("Car" + std::to_string(i), 10.0f * static_cast<float>(i), cases[i].target,
                          cases[i].suspension));
  ASSERT_TRUE(e->LoadSceneFromJson("S", Json{{"objects", objects}})) << e->FatalError();
  e.Frames(1);

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    auto wheels = e->Find("Car" + std::to_string(i))->GetComponentsInChildren<WheelCollider>();
    ASSERT_EQ(wheels.size(), 4u);
    for (WheelCollider* w : wheels) {
      ASSERT_FLOAT_EQ(w->SprungMass(), 250);
      JointSpring s = w->SuspensionSpring();
      EXPECT_NEAR(s.spring, 25000, 0.5f);
      EXPECT_NEAR(s.damper, 4000, 0.05f);
      EXPECT_FLOAT_EQ(s.targetPosition, cases[i].target);
      EXPECT_NEAR(w->SuspensionDistance(), cases[i].travel, 1e-5f);
      // Centre of mass -0.2, wheel at -0.3, radius 0.4, less the default shift of 0.03.
      EXPECT_NEAR(w->ForceAppPointDistance(), 0.47f, 1e-5f);
    }
  }
}

TEST(EasySuspension, TunedCarSettlesAtItsTargetPosition) {
  TestEngine e;
  Json ground = {{"name", "Ground"},
                 {"position", {0, -0.5, 0}},
                 {"components", {{{"type", "BoxCollider"}, {"size", {20, 1, 40}}}}}};
  Json car = Car("Car", 0, 0.5f, {{"naturalFrequency", 5}, {"dampingRatio", 1}});
  ASSERT_TRUE(e->LoadSceneFromJson("S", Json{{"objects", {car, ground}}})) << e->FatalError();
  e.Frames(1);
  WheelCollider* w = e->Find("Car")->GetComponentsInChildren<WheelCollider>().front();
  EXPECT_NEAR(w->SuspensionSpring().spring, 6250, 0.1f);
  EXPECT_NEAR(w->SuspensionSpring().damper, 2500, 0.05f);
  e.Frames(300);
  ASSERT_TRUE(w->IsGrounded());
  // At rest the spring holds the car's weight half way down the travel it was given: the car's
  // origin sits 0.3 above the wheel centre, which sits a radius above the ground.
  float travel = w->SuspensionDistance();
  EXPECT_NEAR(travel, 250 * 9.81f / (0.5f * 6250), 1e-4f);
  EXPECT_NEAR(e->Find("Car")->Position().y, 0.3f + 0.4f + 0.5f * travel, 0.01f);
}

}  // namespace
}  // namespace zv
