#pragma once
// Rigid-body world for the game: dynamic bodies made of boxes, static boxes, triggers and
// raycast wheels, stepped at a fixed rate. Everything is addressed by integer handles so the
// component layer above can own the objects; Bullet stays inside the .cpp.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"

namespace zv::phys {

using Handle = int;  // 0 = none; handles are never reused within a world

struct ContactEvent {
  // For trigger events keyA is the trigger's key; otherwise keyA belongs to the older collider.
  std::uint64_t keyA = 0, keyB = 0;
  bool trigger = false;
  std::vector<Vec3> points;  // world contact points; empty for triggers
};

struct WheelPose {
  Vec3 position;
  Quat rotation;
};

class PhysicsWorld {
 public:
  struct WheelSettings {
    float radius = 0.35f;
    float suspensionDistance = 0.3f;
    float springStiffness = 35000;
    float springDamper = 4500;
    float targetPosition = 0.5f;
    float forceAppPointDistance = 0;
    float mass = 20;
    float forwardFriction = 1.0f;
    float sidewaysFriction = 1.0f;
  };

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void SetGravity(const Vec3& gravity);
  Vec3 Gravity() const;

  // Dynamic bodies. Mass is clamped to a small positive value (a body is never static).
  // Inertia is derived from the body's enabled solid boxes about the centre of mass.
  Handle CreateBody(float mass, const Vec3& position, const Quat& rotation);
  void DestroyBody(Handle body);  // also removes the body's boxes and wheels
  void SetBodyPose(Handle body, const Vec3& position, const Quat& rotation);
  Vec3 BodyPosition(Handle body) const;  // origin of the body frame
  Quat BodyRotation(Handle body) const;
  Vec3 Velocity(Handle body) const;  // of the centre of mass
  void SetVelocity(Handle body, const Vec3& velocity);
  Vec3 AngularVelocity(Handle body) const;
  void SetAngularVelocity(Handle body, const Vec3& angularVelocity);
  float Mass(Handle body) const;
  void SetMass(Handle body, float mass);
  Vec3 CenterOfMass(Handle body) const;  // body frame
  void SetCenterOfMass(Handle body, const Vec3& local);
  // Act during the next Step only; several calls between steps add up.
  void AddForce(Handle body, const Vec3& worldForce);
  void AddTorque(Handle body, const Vec3& worldTorque);
  // Locked bodies move only in y-z and turn only about x.
  void SetPlaneLock(Handle body, bool locked);
  bool PlaneLocked(Handle body) const;

  // Boxes: on a body (pose relative to the body frame) or static with body 0 (pose in world).
  Handle AddBox(Handle body, const Vec3& center, const Quat& rotation, const Vec3& halfExtents,
                bool trigger, std::uint64_t key);
  void RemoveBox(Handle box);
  void SetBoxEnabled(Handle box, bool enabled);
  bool BoxEnabled(Handle box) const;
  void SetStaticBoxPose(Handle box, const Vec3& position, const Quat& rotation);  // static only

  // Raycast wheels on a body; attach point in the body frame, suspension along body down.
  Handle AddWheel(Handle body, const Vec3& attachLocal, const WheelSettings& settings);
  void RemoveWheel(Handle wheel);
  WheelSettings& Wheel(Handle wheel);  // an unknown handle gets a scratch value
  void SetMotorTorque(Handle wheel, float torque);
  float MotorTorque(Handle wheel) const;
  void SetBrakeTorque(Handle wheel, float torque);
  float BrakeTorque(Handle wheel) const;
  bool IsGrounded(Handle wheel) const;
  WheelPose WorldPose(Handle wheel) const;
  float SprungMass(Handle wheel) const;
  float SuspensionCompression(Handle wheel) const;  // metres, from the last step
  float WheelAngularVelocity(Handle wheel) const;   // rad/s about the body's x axis

  // Closest solid (non-trigger, enabled) box along dir; dir need not be normalised. A box the
  // ray starts inside of is not hit.
  bool Raycast(const Vec3& from, const Vec3& dir, float maxDist, Vec3* hitPoint,
               std::uint64_t* key) const;

  void Step(float dt);
  // Pairs that started touching (solid) or overlapping (trigger) in the last Step.
  const std::vector<ContactEvent>& Entries() const;
  // Collision passes run so far: one a step, two when something was moved, added or removed
  // between steps. For tests and benchmarks of the step's cost.
  int CollisionPasses() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv::phys
