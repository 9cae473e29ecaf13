// Raycast wheels: the game's car set-up settling, driving, braking, rolling, climbing and flipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/physics/PhysicsWorld.h"

namespace zv::phys {
namespace {

constexpr float kDt = 0.02f;
constexpr float kG = 9.81f;

// The course car: 100 kg hull of 2 x 0.8 x 4 m, centre of mass 0.2 m below the hull's middle,
// four wheels near the corners, springs tuned to rest half way down their travel.
constexpr float kCarMass = 100;
constexpr float kRadius = 0.4f;
constexpr float kTravel = 0.25f;
constexpr float kTarget = 0.5f;
constexpr float kSpring = kCarMass / 4 * kG / (kTarget * kTravel);
constexpr float kDamper = 300;
constexpr float kDriveTorque = 75 * 40 * 0.02f;  // per wheel, from the game's maxTorque of 75
constexpr float kFlipTorque = 400;
const Vec3 kAttach[4] = {
    {-0.9f, -0.3f, 1.5f}, {0.9f, -0.3f, 1.5f}, {-0.9f, -0.3f, -1.5f}, {0.9f, -0.3f, -1.5f}};
// Body origin height at rest on flat ground at y = 0.
constexpr float kRestHeight = 0.3f + kRadius + (1 - kTarget) * kTravel;

PhysicsWorld::WheelSettings CarWheel() {
  PhysicsWorld::WheelSettings s;
  s.radius = kRadius;
  s.suspensionDistance = kTravel;
  s.springStiffness = kSpring;
  s.springDamper = kDamper;
  s.targetPosition = kTarget;
  return s;
}

struct Car {
  Handle body = 0;
  Handle hull = 0;
  Handle wheels[4] = {};
};

Car MakeCar(PhysicsWorld& world, const Vec3& position, const Quat& rotation = Quat::Identity(),
            const PhysicsWorld::WheelSettings& wheel = CarWheel()) {
  Car car;
  car.body = world.CreateBody(kCarMass, position, rotation);
  car.hull = world.AddBox(car.body, {0, 0, 0}, Quat::Identity(), {1, 0.4f, 2}, false, 100);
  world.SetCenterOfMass(car.body, {0, -0.2f, 0});
  world.SetPlaneLock(car.body, true);
  for (int i = 0; i < 4; ++i) car.wheels[i] = world.AddWheel(car.body, kAttach[i], wheel);
  return car;
}

class WheelTest : public ::testing::Test {
 protected:
  void AddGround(float halfLength = 400) {
    world.AddBox(0, {0, -0.5f, 0}, Quat::Identity(), {10, 0.5f, halfLength}, false, 1);
  }
  // A 15 degree slope rising along +z from the ground at z = startZ, `length` metres long.
  void AddRamp(float startZ, float length) {
    float a = 15 * kDegToRad;
    Vec3 center{0, std::sin(a) * length / 2 - std::cos(a) * 0.5f,
                startZ + std::cos(a) * length / 2 + std::sin(a) * 0.5f};
    world.AddBox(0, center, Quat::AxisAngle(Vec3::Right(), -15), {10, 0.5f, length / 2}, false, 2);
  }
  void Drive(const Car& car, float motor, float brake) {
    for (Handle w : car.wheels) {
      world.SetMotorTorque(w, motor);
      world.SetBrakeTorque(w, brake);
    }
  }
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) world.Step(kDt);
  }
  float Pitch(const Car& car) const {  // nose up is positive, degrees
    Quat q = world.BodyRotation(car.body);
    return -2 * std::atan2(q.x, q.w) * kRadToDeg;
  }

  PhysicsWorld world;
};

TEST_F(WheelTest, CarSettlesAtTargetPositionWithoutJitter) {
  AddGround();
  Car car = MakeCar(world, {0, kRestHeight + 0.4f, 0});
  Run(150);

  for (Handle w : car.wheels) {
    EXPECT_TRUE(world.IsGrounded(w));
    EXPECT_FLOAT_EQ(world.SprungMass(w), kCarMass / 4);
    EXPECT_NEAR(world.SuspensionCompression(w), kTarget * kTravel, 0.005f);
  }
  EXPECT_NEAR(world.BodyPosition(car.body).y, kRestHeight, 0.005f);
  EXPECT_NEAR(Pitch(car), 0, 0.1f);

  // Still, not buzzing: a further second changes nothing measurable.
  Vec3 before = world.BodyPosition(car.body);
  float maxSpeed = 0, maxSpin = 0;
  for (int i = 0; i < 50; ++i) {
    world.Step(kDt);
    maxSpeed = std::max(maxSpeed, world.Velocity(car.body).Length());
    maxSpin = std::max(maxSpin, world.AngularVelocity(car.body).Length());
  }
  EXPECT_LT(maxSpeed, 1e-3f);
  EXPECT_LT(maxSpin, 1e-3f);
  EXPECT_LT((world.BodyPosition(car.body) - before).Length(), 1e-3f);

  // The wheel sits below its attach point by the current suspension length.
  WheelPose pose = world.WorldPose(car.wheels[0]);
  Vec3 attach = world.BodyPosition(car.body) + world.BodyRotation(car.body) * kAttach[0];
  EXPECT_NEAR(pose.position.y, attach.y - (1 - kTarget) * kTravel, 0.005f);
  EXPECT_NEAR(pose.position.y, kRadius, 0.005f);
  EXPECT_NEAR(pose.position.z, attach.z, 1e-4f);
}

TEST_F(WheelTest, StiffDamperOnALightCarStaysStable) {
  // The default damper is meant for a heavy car; on 25 kg per wheel at 50 Hz a plain explicit
  // damper would overshoot every step and explode.
  AddGround();
  PhysicsWorld::WheelSettings wheel = CarWheel();
  wheel.springDamper = PhysicsWorld::WheelSettings{}.springDamper;
  Car car = MakeCar(world, {0, kRestHeight + 0.4f, 0}, Quat::Identity(), wheel);
  Run(200);
  for (Handle w : car.wheels)
    EXPECT_NEAR(world.SuspensionCompression(w), kTarget * kTravel, 0.005f);
  EXPECT_LT(world.Velocity(car.body).Length(), 1e-3f);
}

TEST_F(WheelTest, MotorDrivesAlongTheCourseBothWays) {
  for (float motor : {kDriveTorque, -kDriveTorque}) {
    PhysicsWorld w;
    w.AddBox(0, {0, -0.5f, 0}, Quat::Identity(), {10, 0.5f, 400}, false, 1);
    Car car = MakeCar(w, {0, kRestHeight, 0});
    for (int i = 0; i < 50; ++i) w.Step(kDt);
    for (Handle h : car.wheels) w.SetMotorTorque(h, motor);
    for (int i = 0; i < 100; ++i) w.Step(kDt);  // 2 s

    // All four wheels push motor / radius each, less a little rolling resistance.
    float expected = 4 * motor / kRadius / kCarMass * 2.0f;
    Vec3 v = w.Velocity(car.body);
    EXPECT_NEAR(v.z, expected, std::fabs(expected) * 0.05f) << motor;
    EXPECT_NEAR(v.y, 0, 0.05f);
    EXPECT_EQ(w.BodyPosition(car.body).x, 0);
    // It squats but keeps its ride height: driving over flat ground is not compression.
    float compression = 0;
    for (Handle h : car.wheels) compression += w.SuspensionCompression(h) / 4;
    EXPECT_NEAR(compression, kTarget * kTravel, 0.005f);
    for (Handle h : car.wheels) {
      EXPECT_TRUE(w.IsGrounded(h));
      EXPECT_NEAR(w.WheelAngularVelocity(h), v.z / kRadius, 0.05f);
    }
  }
}

TEST_F(WheelTest, TractionIsCappedByFriction) {
  AddGround();
  Car car = MakeCar(world, {0, kRestHeight, 0});
  Run(50);
  for (Handle w : car.wheels) world.Wheel(w).forwardFriction = 0.2f;
  Drive(car, 2000, 0);  // far beyond what 0.2 of the load can transmit
  Run(50);              // 1 s, so the speed is the mean acceleration
  EXPECT_NEAR(world.Velocity(car.body).z, 0.2f * kG, 0.2f);
}

TEST_F(WheelTest, ClimbsA15DegreeRamp) {
  AddGround();
  AddRamp(20, 30);
  Car car = MakeCar(world, {0, kRestHeight, 0});
  Run(50);
  Drive(car, kDriveTorque, 0);
  float topZ = 20 + std::cos(15 * kDegToRad) * 30;
  for (int i = 0; i < 1000 && world.BodyPosition(car.body).z < topZ - 5; ++i) {
    world.Step(kDt);
    ASSERT_GT(world.Velocity(car.body).z, -0.1f) << "slid back at step " << i;
  }
  EXPECT_GT(world.BodyPosition(car.body).z, topZ - 5);
  EXPECT_GT(world.BodyPosition(car.body).y, 6);
  EXPECT_NEAR(Pitch(car), 15, 3);
  for (Handle w : car.wheels) EXPECT_TRUE(world.IsGrounded(w));
}

TEST_F(WheelTest, BrakeStopsAndHoldsWithoutReversing) {
  AddGround();
  Car car = MakeCar(world, {0, kRestHeight, 0});
  Run(50);
  Drive(car, kDriveTorque, 0);
  Run(150);
  ASSERT_GT(world.Velocity(car.body).z, 10);

  Drive(car, 0, 300);
  int steps = 0;
  for (; steps < 500 && world.Velocity(car.body).z > 0.01f; ++steps) world.Step(kDt);
  EXPECT_LT(steps, 500);
  // The hull rocks back out of its nose dive, but the wheels are not driven backwards.
  float stoppedZ = world.BodyPosition(car.body).z;
  float minSpin = 0;
  for (int i = 0; i < 100; ++i) {
    world.Step(kDt);
    for (Handle w : car.wheels) minSpin = std::min(minSpin, world.WheelAngularVelocity(w));
  }
  EXPECT_GT(minSpin * kRadius, -0.01f) << "the brake pushed backwards";
  EXPECT_NEAR(world.BodyPosition(car.body).z, stoppedZ, 0.05f);
  EXPECT_NEAR(world.Velocity(car.body).z, 0, 1e-3f);

  // A brake stronger than the motor holds the car.
  Drive(car, kDriveTorque, 300);
  Vec3 parked = world.BodyPosition(car.body);
  Run(100);
  EXPECT_NEAR(world.BodyPosition(car.body).z, parked.z, 0.02f);
}

TEST_F(WheelTest, OnTheRampBrakesHoldFreeWheelsRollBackAndTheMotorClimbs) {
  AddRamp(-20, 60);
  float a = 15 * kDegToRad;
  // 30 m up the slope, lifted off it along the slope's normal by the ride height.
  Vec3 onRamp{0, std::sin(a) * 30 + std::cos(a) * kRestHeight,
              -20 + std::cos(a) * 30 - std::sin(a) * kRestHeight};
  Car car = MakeCar(world, onRamp, Quat::AxisAngle(Vec3::Right(), -15));
  Drive(car, 0, 300);
  Run(100);
  Vec3 held = world.BodyPosition(car.body);
  Run(150);
  EXPECT_LT((world.BodyPosition(car.body) - held).Length(), 0.02f);

  Drive(car, 0, 0);
  Run(50);
  EXPECT_LT(world.Velocity(car.body).z, -1.0f) << "a free car rolls down";

  // From rolling back, the motor turns it round and drives it up the slope.
  Drive(car, kDriveTorque, 0);
  Vec3 low = world.BodyPosition(car.body);
  Run(200);
  EXPECT_GT(world.Velocity(car.body).z, 5);
  EXPECT_GT(world.BodyPosition(car.body).y, low.y + 3);
}

TEST_F(WheelTest, FreeWheelsRollOn) {
  AddGround();
  Car car = MakeCar(world, {0, kRestHeight, 0});
  Run(50);
  world.SetVelocity(car.body, {0, 0, 10});
  Run(150);  // 3 s
  float v = world.Velocity(car.body).z;
  EXPECT_LT(v, 10);
  EXPECT_GT(v, 9.5f) << "free wheels only lose a little to rolling resistance";
  EXPECT_GT(world.BodyPosition(car.body).z, 28);
  for (Handle w : car.wheels) EXPECT_NEAR(world.WheelAngularVelocity(w), v / kRadius, 0.05f);
}

TEST_F(WheelTest, WheelRaysIgnoreTheCarsOwnBoxesAndTriggers) {
  AddGround();
  world.AddBox(0, {0, 0.2f, 0}, Quat::Identity(), {10, 0.2f, 10}, true, 50);  // finish line
  Car car = MakeCar(world, {0, kRestHeight, 0});
  // A skid plate and a pickup sensor of the car's own, both in the wheel rays' way.
  world.AddBox(car.body, {0, -0.45f, 0}, Quat::Identity(), {1, 0.05f, 2}, false, 101);
  world.AddBox(car.body, {0, -0.3f, 0}, Quat::Identity(), {1.5f, 0.7f, 2.5f}, true, 102);
  Run(150);
  for (Handle w : car.wheels) {
    EXPECT_TRUE(world.IsGrounded(w));
    EXPECT_NEAR(world.SuspensionCompression(w), kTarget * kTravel, 0.005f);
  }
  EXPECT_NEAR(world.BodyPosition(car.body).y, kRestHeight, 0.005f);
}

TEST_F(WheelTest, WheelsPushBackOnADynamicGround) {
  // No gravity: the only forces are the springs between the car and a free slab under it.
  world.SetGravity({0, 0, 0});
  const float slabMass = 200;
  Handle slab = world.CreateBody(slabMass, {0, -0.5f, 0}, Quat::Identity());
  world.AddBox(slab, {0, 0, 0}, Quat::Identity(), {3, 0.5f, 3}, false, 5);
  Car car = MakeCar(world, {0, kRestHeight - 0.05f, 0});
  world.Step(kDt);
  float carMomentum = kCarMass * world.Velocity(car.body).y;
  float slabMomentum = slabMass * world.Velocity(slab).y;
  EXPECT_GT(carMomentum, 1);
  EXPECT_NEAR(carMomentum + slabMomentum, 0, 1e-3f * carMomentum);
}

TEST_F(WheelTest, AirborneWheelsHangAndSpinAgainstTheirOwnInertia) {
  Car car = MakeCar(world, {0, 50, 0});
  world.Step(kDt);
  Handle w = car.wheels[0];
  EXPECT_FALSE(world.IsGrounded(w));
  WheelPose pose = world.WorldPose(w);
  Vec3 attach = world.BodyPosition(car.body) + world.BodyRotation(car.body) * kAttach[0];
  EXPECT_NEAR((pose.position - (attach - Vec3::Up() * kTravel)).Length(), 0, 1e-4f);

  world.SetMotorTorque(w, 16);
  world.Step(kDt);
  float inertia = 0.5f * CarWheel().mass * kRadius * kRadius;
  EXPECT_NEAR(world.WheelAngularVelocity(w), 16 / inertia * kDt, 1e-4f);
  for (int i = 0; i < 9; ++i) world.Step(kDt);
  float spin = world.WheelAngularVelocity(w);
  EXPECT_NEAR(spin, 10 * 16 / inertia * kDt, 1e-3f);

  // The pose turns forward about the body's x axis by what the wheel spun.
  Quat q = world.BodyRotation(car.body).Inverse() * world.WorldPose(w).rotation;
  float angle = 2 * std::atan2(q.x, q.w);
  EXPECT_NEAR(angle, (1 + 10) * 10 / 2.0f * 16 / inertia * kDt * kDt, 1e-3f);

  // A brake slows it to a stop, not into reverse.
  world.SetMotorTorque(w, 0);
  world.SetBrakeTorque(w, 1000);
  world.Step(kDt);
  EXPECT_EQ(world.WheelAngularVelocity(w), 0);
}

TEST_F(WheelTest, FlipTorqueTurnsTheCarOnceInAboutTwoSeconds) {
  Car car = MakeCar(world, {0, 100, 0});
  float turned = 0, seconds = 0;
  while (turned < 2 * kPi && seconds < 5) {
    world.AddTorque(car.body, {kFlipTorque, 0, 0});
    world.Step(kDt);
    seconds += kDt;
    turned += world.AngularVelocity(car.body).x * kDt;
  }
  EXPECT_GT(seconds, 1.5f);
  EXPECT_LT(seconds, 2.5f);
}

TEST_F(WheelTest, LandingFromAFastFallDoesNotTunnel) {
  AddGround();
  Car car = MakeCar(world, {0, 8, 0});
  world.SetVelocity(car.body, {0, -30, 0});
  Run(200);
  EXPECT_NEAR(world.BodyPosition(car.body).y, kRestHeight, 0.02f);
}

TEST_F(WheelTest, SettingsAreLiveAndSprungMassFollowsTheWheelCount) {
  AddGround();
  Car car = MakeCar(world, {0, kRestHeight, 0});
  Run(100);
  // A stiffer spring lifts the car at once, without re-adding the wheel.
  for (Handle w : car.wheels) world.Wheel(w).springStiffness = 2 * kSpring;
  Run(100);
  EXPECT_NEAR(world.SuspensionCompression(car.wheels[0]), kTarget * kTravel / 2, 0.005f);

  world.RemoveWheel(car.wheels[3]);
  EXPECT_FLOAT_EQ(world.SprungMass(car.wheels[0]), kCarMass / 3);
  EXPECT_FALSE(world.IsGrounded(car.wheels[3]));
  // Unknown handles get a harmless scratch value.
  world.Wheel(car.wheels[3]).radius = 5;
  EXPECT_EQ(world.MotorTorque(car.wheels[3]), 0);
}

// A run that touches every path: driving, a ramp jump, flipping, braking, triggers, a tumbling
// crate. Two of them step side by side, so shared state between worlds would show too.
class Scenario {
 public:
  Scenario() {
    world_.AddBox(0, {0, -0.5f, 0}, Quat::Identity(), {10, 0.5f, 400}, false, 1);
    // A short kicker: 8 m at 15 degrees from z = 10, then a drop back to the ground.
    float a = 15 * kDegToRad;
    world_.AddBox(
        0, {0, std::sin(a) * 4 - std::cos(a) * 0.5f, 10 + std::cos(a) * 4 + std::sin(a) * 0.5f},
        Quat::AxisAngle(Vec3::Right(), -15), {10, 0.5f, 4}, false, 2);
    world_.AddBox(0, {0, 2, 30}, Quat::Identity(), {5, 2, 1}, true, 3);
    car_ = MakeCar(world_, {0, kRestHeight + 0.2f, 0});
    crate_ = world_.CreateBody(20, {0, 4, 40}, Quat::Euler(10, 20, 30));
    world_.AddBox(crate_, {0, 0, 0}, Quat::Identity(), {0.5f, 0.5f, 0.5f}, false, 4);
  }
  void Step(int i, std::vector<float>* trace) {
    for (Handle w : car_.wheels) {
      world_.SetMotorTorque(w, i < 250 ? kDriveTorque : 0);
      world_.SetBrakeTorque(w, i < 300 ? 0 : 300);
    }
    if (i > 120 && i < 160) world_.AddTorque(car_.body, {kFlipTorque, 0, 0});
    world_.Step(kDt);
    for (Handle b : {car_.body, crate_}) {
      Vec3 p = world_.BodyPosition(b), v = world_.Velocity(b);
      Quat q = world_.BodyRotation(b);
      trace->insert(trace->end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z});
    }
    WheelPose pose = world_.WorldPose(car_.wheels[0]);
    trace->insert(trace->end(), {pose.position.y, pose.rotation.x, pose.rotation.w});
    for (const ContactEvent& e : world_.Entries()) {
      trace->push_back(static_cast<float>(i));
      trace->push_back(static_cast<float>(e.keyA * 10 + e.keyB));
      for (const Vec3& p : e.points) trace->insert(trace->end(), {p.x, p.y, p.z});
    }
  }

  float CarZ() const { return world_.BodyPosition(car_.body).z; }
  PhysicsWorld& World() { return world_; }
  const Car& GetCar() const { return car_; }

 private:
  PhysicsWorld world_;
  Car car_;
  Handle crate_ = 0;
};

TEST(PhysicsDeterminism, SameCallsGiveBitIdenticalRuns) {
  Scenario first, second;
  std::vector<float> a, b;
  for (int i = 0; i < 400; ++i) {
    first.Step(i, &a);
    second.Step(i, &b);
  }
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  // The car really went over the ramp and through the trigger, not just sat there.
  EXPECT_GT(first.CarZ(), 35);
}

}  // namespace
}  // namespace zv::phys
