// Bodies, boxes, contacts, triggers and raycasts of the physics world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/physics/PhysicsWorld.h"

namespace zv::phys {
namespace {

constexpr float kDt = 0.02f;
constexpr std::uint64_t kGroundKey = 1;

class PhysicsWorldTest : public ::testing::Test {
 protected:
  // Ground box 1 m thick with its top at y = 0.
  Handle AddGround(float halfLength = 50) {
    return world.AddBox(0, {0, -0.5f, 0}, Quat::Identity(), {10, 0.5f, halfLength}, false,
                        kGroundKey);
  }
  Handle AddCube(const Vec3& position, float half, std::uint64_t key, float mass = 10) {
    Handle body = world.CreateBody(mass, position, Quat::Identity());
    world.AddBox(body, {0, 0, 0}, Quat::Identity(), {half, half, half}, false, key);
    return body;
  }
  // Steps and returns every entry reported on the way.
  std::vector<ContactEvent> Run(int steps) {
    std::vector<ContactEvent> all;
    for (int i = 0; i < steps; ++i) {
      world.Step(kDt);
      all.insert(all.end(), world.Entries().begin(), world.Entries().end());
    }
    return all;
  }

  PhysicsWorld world;
};

TEST_F(PhysicsWorldTest, FallingBoxLandsWithOneSolidEntryAndRests) {
  AddGround();
  Handle body = AddCube({0, 3, 0}, 0.5f, 7);

  std::vector<ContactEvent> events = Run(200);

  ASSERT_EQ(events.size(), 1u) << "resting contact must not re-enter";
  const ContactEvent& e = events[0];
  EXPECT_FALSE(e.trigger);
  EXPECT_EQ(e.keyA, kGroundKey);  // the older collider comes first
  EXPECT_EQ(e.keyB, 7u);
  ASSERT_FALSE(e.points.empty());
  for (const Vec3& p : e.points) {
    EXPECT_NEAR(p.y, 0, 0.15f);
    EXPECT_LE(std::fabs(p.x), 0.51f);
    EXPECT_LE(std::fabs(p.z), 0.51f);
  }
  EXPECT_NEAR(world.BodyPosition(body).y, 0.5f, 0.01f);
  EXPECT_NEAR(world.Velocity(body).y, 0, 1e-3f);
}

TEST_F(PhysicsWorldTest, OneCollisionPassAStepUnlessMovedByHand) {
  AddGround();
  Handle body = AddCube({0, 0.5f, 0}, 0.5f, 7);
  Run(2);
  int passes = world.CollisionPasses();
  Run(10);
  EXPECT_EQ(world.CollisionPasses(), passes + 10);
  // Writing back the pose just read is no move; a real move needs a fresh pass before the step.
  world.SetBodyPose(body, world.BodyPosition(body), world.BodyRotation(body));
  Run(1);
  EXPECT_EQ(world.CollisionPasses(), passes + 11);
  world.SetBodyPose(body, {0, 2, 0}, Quat::Identity());
  Run(1);
  EXPECT_EQ(world.CollisionPasses(), passes + 13);
}

TEST_F(PhysicsWorldTest, ContactNamesTheBoxesThatTouched) {
  // A hull with a small skid below it: only the skid touches down. Which side of Bullet's
  // contact a body lands on depends on creation order and on what it lands on, so vary both.
  enum class Under { kGroundFirst, kGroundLast, kOtherBody };
  for (Under under : {Under::kGroundFirst, Under::kGroundLast, Under::kOtherBody}) {
    PhysicsWorld w;
    std::uint64_t expectA = 1, expectB = 21;
    if (under != Under::kGroundLast)
      w.AddBox(0, {0, -0.5f, 0}, Quat::Identity(), {10, 0.5f, 50}, false, 1);
    if (under == Under::kOtherBody) {
      // A slab with a bump on top, resting on the ground; the skid lands on the bump.
      Handle slab = w.CreateBody(50, {0, 0.25f, 0}, Quat::Identity());
      w.AddBox(slab, {0, 0, 0}, Quat::Identity(), {1, 0.25f, 1}, false, 30);
      w.AddBox(slab, {0, 0.45f, 0}, Quat::Identity(), {0.3f, 0.2f, 0.3f}, false, 31);
      expectA = 31;
    }
    Handle body = w.CreateBody(10, {0, 2.5f, 0}, Quat::Identity());
    w.AddBox(body, {0, 0, 0}, Quat::Identity(), {0.5f, 0.5f, 0.5f}, false, 20);
    w.AddBox(body, {0, -0.7f, 0}, Quat::Identity(), {0.2f, 0.2f, 0.2f}, false, 21);
    if (under == Under::kGroundLast) {
      w.AddBox(0, {0, -0.5f, 0}, Quat::Identity(), {10, 0.5f, 50}, false, 1);
      std::swap(expectA, expectB);  // the ground is now the newer collider
    }

    std::vector<ContactEvent> events;
    for (int i = 0; i < 150; ++i) {
      w.Step(kDt);
      for (const ContactEvent& e : w.Entries())
        if (e.keyA != 30 && e.keyB != 30) events.push_back(e);  // the slab on the ground
    }
    ASSERT_EQ(events.size(), 1u) << static_cast<int>(under);
    EXPECT_EQ(events[0].keyA, expectA) << static_cast<int>(under);
    EXPECT_EQ(events[0].keyB, expectB) << static_cast<int>(under);
    float rest = under == Under::kOtherBody ? 0.9f + 0.9f : 0.9f;
    EXPECT_NEAR(w.BodyPosition(body).y, rest, 0.02f) << static_cast<int>(under);
  }
}

TEST_F(PhysicsWorldTest, TriggerReportsOncePerOverlapAndNeverPushes) {
  world.SetGravity({0, 0, 0});
  world.AddBox(0, {0, 0, 5}, Quat::Identity(), {2, 2, 0.25f}, true, 9);  // z from 4.75 to 5.25
  Handle body = AddCube({0, 0, 4}, 0.5f, 3);

  // Slowly into the trigger and parked inside it. The entry comes on the first step that
  // really overlaps, not while the boxes are merely close.
  world.SetVelocity(body, {0, 0, 0.5f});
  std::vector<ContactEvent> events;
  while (world.BodyPosition(body).z < 5) {
    float before = world.BodyPosition(body).z;
    world.Step(kDt);
    if (!world.Entries().empty()) {
      EXPECT_GE(world.BodyPosition(body).z + 0.5f, 4.75f - 1e-4f);
      EXPECT_LT(before + 0.5f, 4.75f);
    }
    events.insert(events.end(), world.Entries().begin(), world.Entries().end());
  }
  EXPECT_FLOAT_EQ(world.Velocity(body).z, 0.5f) << "a trigger must not push";
  world.SetVelocity(body, {0, 0, 0});
  std::vector<ContactEvent> parked = Run(50);
  events.insert(events.end(), parked.begin(), parked.end());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].trigger);
  EXPECT_EQ(events[0].keyA, 9u);  // the trigger's key first
  EXPECT_EQ(events[0].keyB, 3u);
  EXPECT_TRUE(events[0].points.empty());

  // Out the far side, then back in: a second entry only after leaving.
  world.SetVelocity(body, {0, 0, 5});
  EXPECT_TRUE(Run(30).empty());  // 3 m later it is clear of the trigger
  world.SetVelocity(body, {0, 0, -5});
  std::vector<ContactEvent> back = Run(30);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0].trigger);
}

TEST_F(PhysicsWorldTest, TriggerNeedsADynamicSideAndIgnoresItsOwnBody) {
  AddGround();
  world.AddBox(0, {0, 0, 0}, Quat::Identity(), {1, 1, 1}, true, 50);  // static in static
  EXPECT_TRUE(Run(10).empty());

  // A falling body carrying a trigger that encloses its own hull: the trigger meets the ground
  // first, moving with the body, and never reports the hull it carries.
  Handle body = world.CreateBody(10, {0, 3, 5}, Quat::Identity());
  world.AddBox(body, {0, 0, 0}, Quat::Identity(), {0.5f, 0.5f, 0.5f}, false, 60);
  world.AddBox(body, {0, 0, 0}, Quat::Identity(), {1, 1, 1}, true, 61);
  int triggerEntries = 0, solidEntries = 0;
  for (int i = 0; i < 100; ++i) {
    world.Step(kDt);
    for (const ContactEvent& e : world.Entries()) {
      if (e.trigger) {
        ++triggerEntries;
        EXPECT_EQ(e.keyA, 61u);
        EXPECT_EQ(e.keyB, kGroundKey);
        float y = world.BodyPosition(body).y;
        EXPECT_LE(y, 1.0f + 1e-4f);
        EXPECT_GT(y, 0.6f) << "the trigger should have arrived before the hull";
      } else {
        ++solidEntries;
        EXPECT_EQ(e.keyA, kGroundKey);
        EXPECT_EQ(e.keyB, 60u);
      }
    }
  }
  EXPECT_EQ(triggerEntries, 1);
  EXPECT_EQ(solidEntries, 1);
  EXPECT_NEAR(world.BodyPosition(body).y, 0.5f, 0.01f) << "its trigger must not hold it up";
}

TEST_F(PhysicsWorldTest, DisabledBoxesAreOutOfTheWorld) {
  Handle ground = AddGround();
  Handle trigger = world.AddBox(0, {0, 0.5f, 0}, Quat::Identity(), {2, 2, 2}, true, 5);
  world.SetBoxEnabled(ground, false);
  world.SetBoxEnabled(trigger, false);
  Handle body = AddCube({0, 1, 0}, 0.5f, 7);

  EXPECT_TRUE(Run(50).empty());
  EXPECT_LT(world.BodyPosition(body).y, -1.0f) << "fell through the disabled ground";
  EXPECT_FALSE(world.Raycast({0, 5, 0}, {0, -1, 0}, 3, nullptr, nullptr));

  // Enabled again while the body is inside the trigger: that is a fresh entry.
  world.SetBodyPose(body, {0, 0.5f, 0}, Quat::Identity());
  world.SetBoxEnabled(trigger, true);
  std::vector<ContactEvent> events = Run(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].trigger);

  // A disabled box of a body no longer collides either.
  world.SetBoxEnabled(ground, true);
  Handle other = world.CreateBody(1, {3, 2, 0}, Quat::Identity());
  Handle box = world.AddBox(other, {0, 0, 0}, Quat::Identity(), {0.3f, 0.3f, 0.3f}, false, 8);
  world.SetBoxEnabled(box, false);
  Run(100);
  EXPECT_LT(world.BodyPosition(other).y, -1.0f);
}

TEST_F(PhysicsWorldTest, RaycastHitsSolidsOnlyAndNamesTheBox) {
  // Long ground boxes are where a convex raycast loses precision.
  for (float halfLength : {20.0f, 500.0f, 3000.0f}) {
    PhysicsWorld w;
    w.AddBox(0, {0, -0.5f, 0}, Quat::Identity(), {10, 0.5f, halfLength}, false, kGroundKey);
    w.AddBox(0, {0, 1, 3}, Quat::Identity(), {1, 0.2f, 1}, true, 2);  // trigger in the way
    Vec3 hit;
    std::uint64_t key = 0;
    ASSERT_TRUE(w.Raycast({0, 2, 3.3f}, {0, -2, 0}, 5, &hit, &key)) << halfLength;
    EXPECT_EQ(key, kGroundKey);
    EXPECT_NEAR(hit.y, 0, 1e-4f) << halfLength;
    EXPECT_NEAR(hit.z, 3.3f, 1e-4f);
    EXPECT_FALSE(w.Raycast({0, 2, 3.3f}, {0, -1, 0}, 1.9f, nullptr, nullptr));  // too short
  }

  // A body's second box, rotated with its body.
  world.SetGravity({0, 0, 0});
  Handle body = world.CreateBody(1, {0, 0, 10}, Quat::AxisAngle(Vec3::Right(), 90));
  world.AddBox(body, {0, 0, 0}, Quat::Identity(), {0.5f, 0.5f, 0.5f}, false, 30);
  world.AddBox(body, {0, 0, 2}, Quat::Identity(), {0.5f, 0.5f, 0.5f}, false, 31);
  world.Step(kDt);
  Vec3 hit;
  std::uint64_t key = 0;
  // Local +z of a body turned 90 degrees about x points down: the second box sits at y = -2.
  ASSERT_TRUE(world.Raycast({0, -5, 10}, {0, 1, 0}, 10, &hit, &key));
  EXPECT_EQ(key, 31u);
  EXPECT_NEAR(hit.y, -2.5f, 1e-3f);
}

TEST_F(PhysicsWorldTest, InertiaComesFromBoxesAboutTheCenterOfMass) {
  world.SetGravity({0, 0, 0});
  const float mass = 100, torque = 400;
  Handle body = world.CreateBody(mass, {0, 5, 0}, Quat::Identity());
  world.AddBox(body, {0, 0, 0}, Quat::Identity(), {1, 0.4f, 2}, false, 1);
  auto spinUp = [&] {
    world.SetAngularVelocity(body, {0, 0, 0});
    world.AddTorque(body, {torque * 0.5f, 0, 0});  // two calls add up
    world.AddTorque(body, {torque * 0.5f, 0, 0});
    world.Step(kDt);
    return world.AngularVelocity(body).x;
  };
  // Box 2 x 0.8 x 4 m about x: m (h^2 + l^2) / 12.
  float boxInertia = mass * (0.8f * 0.8f + 4.0f * 4.0f) / 12;
  EXPECT_NEAR(spinUp(), torque * kDt / boxInertia, 1e-4f);

  // Lowered centre of mass: parallel axes, and the body frame stays put.
  Vec3 before = world.BodyPosition(body);
  world.SetCenterOfMass(body, {0, -0.3f, 0});
  EXPECT_NEAR((world.BodyPosition(body) - before).Length(), 0, 1e-5f);
  EXPECT_NEAR(spinUp(), torque * kDt / (boxInertia + mass * 0.09f), 1e-4f);

  // The torque lasted one step only.
  float spin = world.AngularVelocity(body).x;
  world.Step(kDt);
  EXPECT_FLOAT_EQ(world.AngularVelocity(body).x, spin);

  // A half-size box ahead: mass splits 2:1 by volume, which puts the centre of mass at z = 1.
  world.SetCenterOfMass(body, {0, 0, 1});
  world.AddBox(body, {0, 0, 3}, Quat::Identity(), {1, 0.4f, 1}, false, 2);
  float big = mass * 2 / 3, small = mass / 3;
  float twoBoxes = big * (0.8f * 0.8f + 4.0f * 4.0f) / 12 + big * 1.0f +
                   small * (0.8f * 0.8f + 2.0f * 2.0f) / 12 + small * 4.0f;
  EXPECT_NEAR(spinUp(), torque * kDt / twoBoxes, 1e-4f);

  // Heavier body, same boxes: inertia scales with mass.
  world.SetMass(body, 2 * mass);
  EXPECT_NEAR(spinUp(), torque * kDt / (2 * twoBoxes), 1e-4f);
}

TEST_F(PhysicsWorldTest, ForceActsForOneStepAndAccumulates) {
  world.SetGravity({0, 0, 0});
  EXPECT_EQ(world.Gravity(), Vec3(0, 0, 0));
  Handle body = AddCube({0, 0, 0}, 0.5f, 1, 4);
  world.AddForce(body, {0, 0, 10});
  world.AddForce(body, {0, 0, 30});
  world.Step(kDt);
  EXPECT_NEAR(world.Velocity(body).z, 40.0f / 4 * kDt, 1e-6f);
  float v = world.Velocity(body).z;
  world.Step(kDt);
  EXPECT_FLOAT_EQ(world.Velocity(body).z, v);
}

TEST_F(PhysicsWorldTest, PlaneLockKeepsBodyInPlaneTurningAboutXOnly) {
  AddGround();
  // A lopsided body (boxes off-centre in x) on a tilted ramp, pushed every way.
  world.AddBox(0, {0, 0.5f, 8}, Quat::Euler(-20, 0, 0), {10, 0.5f, 3}, false, 2);
  Handle body = world.CreateBody(50, {0, 2, 0}, Quat::Identity());
  world.AddBox(body, {0.3f, 0, 0}, Quat::Euler(0, 10, 5), {0.5f, 0.3f, 1}, false, 3);
  world.AddBox(body, {-0.6f, 0.2f, 0.5f}, Quat::Identity(), {0.2f, 0.2f, 0.2f}, false, 4);
  world.SetPlaneLock(body, true);
  EXPECT_TRUE(world.PlaneLocked(body));
  world.SetVelocity(body, {3, 0, 6});
  world.SetAngularVelocity(body, {1, 2, 3});
  EXPECT_EQ(world.Velocity(body).x, 0);
  for (int i = 0; i < 300; ++i) {
    world.AddForce(body, {500, 0, 100});
    world.AddTorque(body, {50, 80, -80});
    world.Step(kDt);
    Vec3 p = world.BodyPosition(body);
    Quat q = world.BodyRotation(body);
    ASSERT_EQ(p.x, 0) << "step " << i;
    ASSERT_NEAR(q.y, 0, 1e-6f) << "step " << i;
    ASSERT_NEAR(q.z, 0, 1e-6f) << "step " << i;
  }
  EXPECT_GT(world.BodyPosition(body).z, 3) << "it still moved along the course";
}

TEST_F(PhysicsWorldTest, FastBodiesDoNotTunnel) {
  struct Case {
    Vec3 velocity;
    float half;
    bool thinWall;
  };
  const Case cases[] = {
      {{0, -30, 0}, 0.4f, false},  // car-sized, onto the 1 m ground
      {{0, -60, 0}, 0.1f, false},  // small and faster than the ground is thick per step
      {{0, -100, 0}, 0.05f, false},
      {{0, 0, 30}, 0.1f, true},  // into a 0.2 m wall
  };
  for (const Case& c : cases) {
    PhysicsWorld w;
    w.AddBox(0, {0, -0.5f, 0}, Quat::Identity(), {10, 0.5f, 50}, false, kGroundKey);
    w.AddBox(0, {0, 2, 5}, Quat::Identity(), {10, 2, 0.1f}, false, 2);
    Vec3 start = c.thinWall ? Vec3{0, 1, 0} : Vec3{0, 3, 0};
    Handle body = w.CreateBody(1, start, Quat::Identity());
    w.AddBox(body, {0, 0, 0}, Quat::Identity(), {c.half, c.half, c.half}, false, 3);
    w.SetVelocity(body, c.velocity);
    for (int i = 0; i < 100; ++i) w.Step(kDt);
    Vec3 p = w.BodyPosition(body);
    EXPECT_GT(p.y, c.half - 0.05f) << "v=" << c.velocity.Length();
    if (c.thinWall) {
      EXPECT_LT(p.z, 5) << "went through the wall";
    }
  }
}

TEST_F(PhysicsWorldTest, DestroyedBodyTakesItsBoxesAlong) {
  AddGround();
  Handle body = AddCube({0, 3, 0}, 0.5f, 7);
  Handle trigger = world.AddBox(body, {0, 0, 0}, Quat::Identity(), {1, 1, 1}, true, 8);
  world.DestroyBody(body);
  EXPECT_FALSE(world.Raycast({0, 5, 0}, {0, -1, 0}, 4, nullptr, nullptr));
  EXPECT_TRUE(Run(10).empty());
  // Stale handles are ignored, not fatal.
  world.RemoveBox(trigger);
  world.SetBoxEnabled(trigger, true);
  world.AddForce(body, {1, 0, 0});
  EXPECT_EQ(world.AddBox(body, {0, 0, 0}, Quat::Identity(), {1, 1, 1}, false, 9), 0);
  EXPECT_EQ(world.AddWheel(body, {0, 0, 0}, {}), 0);
  EXPECT_EQ(world.Mass(body), 0);
}

}  // namespace
}  // namespace zv::phys
