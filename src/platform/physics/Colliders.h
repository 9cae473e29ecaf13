#pragma once
// Physics components: rigid bodies, box colliders and wheel colliders on scene objects, kept in
// step with the physics world by the engine around each fixed step.
#include <cstdint>
#include <vector>

#include "platform/engine/Engine.h"

namespace zv {

class RigidBody;

struct ContactPoint {
  Vec3 point;
};

struct Collision {
  Object* other = nullptr;       // the object of the other collider
  Collider* collider = nullptr;  // the other collider
  std::vector<ContactPoint> contacts;
};

class Collider : public Component {
 public:
  // The body this collider moves with (on its object or an ancestor), or none when static.
  RigidBody* AttachedBody() const { return body_; }
  std::uint64_t Key() const { return key_; }

 protected:
  friend class RigidBody;
  friend struct PhysicsBridgeAccess;
  Collider() = default;
  Collider(const Collider& o) : Component(o) {}
  virtual void Attach() = 0;  // (re)joins the world with the current body
  virtual void Detach() = 0;
  virtual bool InWorld() const = 0;
  RigidBody* FindBody() const;
  void OnCreate() override;
  void OnDestroy() override { Detach(); }
  void OnEnabledChanged() override;

  RigidBody* body_ = nullptr;
  std::uint64_t key_ = 0;
};

class RigidBody : public Component {
 public:
  static void Describe(TypeBuilder<RigidBody>& t);

  RigidBody() = default;
  RigidBody(const RigidBody& o)
      : Component(o),
        mass(o.mass),
        centerOfMass(o.centerOfMass),
        hasCenterOfMass(o.hasCenterOfMass),
        lockToPlane(o.lockToPlane) {}

  float mass = 1;
  Vec3 centerOfMass;
  bool hasCenterOfMass = false;  // else the physics default: the object's origin
  bool lockToPlane = false;      // moves only in y-z and turns only about x

  Vec3 Velocity() const;
  void SetVelocity(const Vec3& v);
  Vec3 AngularVelocity() const;
  void SetAngularVelocity(const Vec3& v);
  // Continuous force and torque about the world axes; they act in the next physics step.
  void AddForce(const Vec3& f);
  void AddTorque(const Vec3& t);
  float Mass() const;
  void SetMass(float m);
  Vec3 CenterOfMass() const;  // local to the body
  void SetCenterOfMass(const Vec3& c);
  int Handle() const { return handle_; }

  void OnCreate() override;
  void OnDestroy() override;
  void OnPoseWritten() override;

  // After a step: the object takes the body's pose.
  void PullPose();

 private:
  int handle_ = 0;
};

class BoxCollider : public Collider {
 public:
  static void Describe(TypeBuilder<BoxCollider>& t);
  BoxCollider() = default;
  BoxCollider(const BoxCollider& o)
      : Collider(o), center(o.center), size(o.size), isTrigger(o.isTrigger) {}

  Vec3 center;
  Vec3 size = Vec3::One();
  bool isTrigger = false;

 protected:
  void Attach() override;
  void Detach() override;
  bool InWorld() const override { return box_ != 0; }

 private:
  int box_ = 0;
};

struct JointSpring {
  float spring = 35000;
  float damper = 4500;
  float targetPosition = 0.5f;
};

class WheelCollider : public Collider {
 public:
  static void Describe(TypeBuilder<WheelCollider>& t);
  WheelCollider() = default;
  WheelCollider(const WheelCollider& o);

  // Editor values; the accessors below read and write the live wheel.
  float radius = 0.4f;
  float suspensionDistance = 0.3f;
  float wheelMass = 20;
  float forceAppPointDistance = 0;
  JointSpring suspensionSpring;
  float forwardFriction = 1;
  float sidewaysFriction = 1;

  float MotorTorque() const { return motor_; }
  void SetMotorTorque(float t);
  float BrakeTorque() const { return brake_; }
  void SetBrakeTorque(float t);
  bool IsGrounded() const;
  void GetWorldPose(Vec3& pos, Quat& rot) const;
  float SprungMass() const;
  float Radius() const { return radius; }
  JointSpring SuspensionSpring() const { return suspensionSpring; }
  void SetSuspensionSpring(const JointSpring& s);
  float ForceAppPointDistance() const { return forceAppPointDistance; }
  void SetForceAppPointDistance(float d);
  float SuspensionDistance() const { return suspensionDistance; }
  void SetSuspensionDistance(float d);

 protected:
  void Attach() override;
  void Detach() override;
  bool InWorld() const override { return wheel_ != 0; }

 private:
  void Push();
  int wheel_ = 0;
  float motor_ = 0;
  float brake_ = 0;
};

}  // namespace zv
