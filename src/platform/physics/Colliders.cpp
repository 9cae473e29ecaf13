/*
 * Ties collider and body components to the physics world through integer handles, where 0 means
 * not in the world. A collider's key goes into the world with its box and comes back in contact
 * entries, where the bridge looks it up to find the component again. PrePhysicsStep adds or
 * removes colliders to match activation; PostPhysicsStep first copies body poses onto objects and
 * then delivers entries, so handlers see the poses the step ended with. Colliders and bodies can
 * be created in either order, because a new body reattaches the colliders it finds beneath it.
 */
#include "platform/physics/Colliders.h"

#include <algorithm>
#include <unordered_map>

#include "platform/physics/PhysicsBridge.h"
#include "platform/physics/PhysicsWorld.h"

namespace zv {

// What the bridge keeps per engine: every collider that joined the world, by its key.
struct PhysicsBridgeAccess {
  // Starts at 1 so that key 0 can mean a collider whose OnCreate has not run yet.
  std::uint64_t nextKey = 1;
  std::unordered_map<std::uint64_t, WeakRef<Collider>> byKey;
  std::vector<WeakRef<Collider>> colliders;
  std::vector<WeakRef<RigidBody>> bodies;

  // Compares the wanted state with InWorld, so repeated calls change nothing. A collider stays out
  // while its body is disabled, even if it is enabled itself.
  static void Sync(Collider& c) {
    bool want = c.IsActiveAndEnabled();
    if (want && c.body_ && !c.body_->IsActiveAndEnabled()) want = false;
    if (want != c.InWorld()) {
      if (want)
        c.Attach();
      else
        c.Detach();
    }
  }
  // Detach comes first because Attach returns early for a collider still in the world, which would
  // keep its pose relative to the old body.
  static void Reattach(Collider& c) {
    c.Detach();
    c.body_ = c.FindBody();
    Sync(c);
  }
};

namespace {
PhysicsBridgeAccess& State(Engine& e) { return e.Statics<PhysicsBridgeAccess>(); }

// Pose of an object relative to a body's frame (the body object's world pose, unscaled).
void RelativePose(const Object& o, const Vec3& localPoint, const RigidBody* body, Vec3& pos,
                  Quat& rot) {
  Vec3 wp = o.TransformPoint(localPoint);
  Quat wr = o.Rotation();
  if (!body) {
    pos = wp;
    rot = wr;
    return;
  }
  const Object& bo = body->Obj();
  Quat inv = bo.Rotation().Inverse();
  // Undoes the body's turn but not any scale, so distances stay in world units. With the body at
  // (10, 0, 0) turned 180 degrees about y, a point at (12, 1, 0) has offset (2, 1, 0) and becomes
  // (-2, 1, 0).
  pos = inv * (wp - bo.Position());
  rot = (inv * wr).Normalized();
}
}  // namespace

// ---------------------------------------------------------------------------------------------

RigidBody* Collider::FindBody() const {
  // The nearest body wins. One with handle 0 has no world body yet, or no longer, and is passed
  // over in favour of an ancestor's.
  for (Object* o = &Obj(); o; o = o->Parent())
    if (auto* b = o->GetComponent<RigidBody>(); b && b->Handle() != 0) return b;
  return nullptr;
}

void Collider::OnCreate() {
  auto& st = State(Eng());
  key_ = st.nextKey++;
  st.byKey[key_] = WeakRef<Collider>(this);
  st.colliders.push_back(WeakRef<Collider>(this));
  body_ = FindBody();
  PhysicsBridgeAccess::Sync(*this);
}

void Collider::OnEnabledChanged() {
  // Before OnCreate the body has not been looked up, and a dying object's colliders leave through
  // OnDestroy.
  if (key_ != 0 && !Obj().IsDestroyPending()) PhysicsBridgeAccess::Sync(*this);
}

// ---------------------------------------------------------------------------------------------

void RigidBody::Describe(TypeBuilder<RigidBody>& t) {
  t.Field("mass", &RigidBody::mass)
      .Custom("centerOfMass",
              [](RigidBody& b, const Json& j, BindContext& ctx) {
                b.hasCenterOfMass = true;
                return ReadValue(j, b.centerOfMass, ctx);
              })
      .Field("lockToPlane", &RigidBody::lockToPlane);
}

void RigidBody::OnCreate() {
  auto& w = GetPhysics();
  // The handle has to exist before the loop below, because FindBody passes over this body while it
  // is 0.
  handle_ = w.CreateBody(mass, Obj().Position(), Obj().Rotation());
  if (hasCenterOfMass) w.SetCenterOfMass(handle_, centerOfMass);
  w.SetPlaneLock(handle_, lockToPlane);
  Obj().SetPoseListener(this);
  State(Eng()).bodies.push_back(WeakRef<RigidBody>(this));
  // Colliders created before this body (or under it) now move with it.
  for (Collider* c : Obj().GetComponentsInChildren<Collider>())
    if (c->key_ != 0 && c->FindBody() == this && c->body_ != this)
      PhysicsBridgeAccess::Reattach(*c);
}

void RigidBody::OnDestroy() {
  if (!handle_) return;
  // Colliders let go before DestroyBody erases the body's boxes and wheels; otherwise they would
  // keep handles to erased entries and InWorld would still say true.
  for (Collider* c : Obj().GetComponentsInChildren<Collider>())
    if (c->body_ == this) c->Detach();
  GetPhysics().DestroyBody(handle_);
  handle_ = 0;
  if (Obj().PoseListener() == this) Obj().SetPoseListener(nullptr);
}

void RigidBody::OnPoseWritten() {
  if (handle_) GetPhysics().SetBodyPose(handle_, Obj().Position(), Obj().Rotation());
}

void RigidBody::PullPose() {
  if (!handle_) return;
  auto& w = GetPhysics();
  // Listening is off during the write, or the pose just read would come straight back through
  // OnPoseWritten into SetBodyPose.
  Obj().SetPoseListener(nullptr);
  Obj().SetPositionAndRotation(w.BodyPosition(handle_), w.BodyRotation(handle_));
  Obj().SetPoseListener(this);
}

// Velocities live in the world alone: without a handle they read as zero and a write is dropped,
// whereas mass and centre of mass are kept in the component for OnCreate.
Vec3 RigidBody::Velocity() const { return handle_ ? GetPhysics().Velocity(handle_) : Vec3{}; }
void RigidBody::SetVelocity(const Vec3& v) {
  if (handle_) GetPhysics().SetVelocity(handle_, v);
}
Vec3 RigidBody::AngularVelocity() const {
  return handle_ ? GetPhysics().AngularVelocity(handle_) : Vec3{};
}
void RigidBody::SetAngularVelocity(const Vec3& v) {
  if (handle_) GetPhysics().SetAngularVelocity(handle_, v);
}
void RigidBody::AddForce(const Vec3& f) {
  if (handle_) GetPhysics().AddForce(handle_, f);
}
void RigidBody::AddTorque(const Vec3& t) {
  if (handle_) GetPhysics().AddTorque(handle_, t);
}
float RigidBody::Mass() const { return handle_ ? GetPhysics().Mass(handle_) : mass; }
void RigidBody::SetMass(float m) {
  mass = m;
  if (handle_) GetPhysics().SetMass(handle_, m);
}
Vec3 RigidBody::CenterOfMass() const {
  return handle_ ? GetPhysics().CenterOfMass(handle_) : centerOfMass;
}
void RigidBody::SetCenterOfMass(const Vec3& c) {
  centerOfMass = c;
  hasCenterOfMass = true;
  if (handle_) GetPhysics().SetCenterOfMass(handle_, c);
}

// ---------------------------------------------------------------------------------------------

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  t.Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size)
      .Field("isTrigger", &BoxCollider::isTrigger);
}

void BoxCollider::Attach() {
  if (box_) return;
  Vec3 pos;
  Quat rot;
  RelativePose(Obj(), center, body_, pos, rot);
  Vec3 s = Scale(size, Obj().LossyScale());
  // A mirrored object gives negative sizes, hence the absolute values: s of (-2, 1, 2) becomes
  // half extents (1, 0.5, 1).
  Vec3 half{std::fabs(s.x) * 0.5f, std::fabs(s.y) * 0.5f, std::fabs(s.z) * 0.5f};
  box_ = GetPhysics().AddBox(body_ ? body_->Handle() : 0, pos, rot, half, isTrigger, key_);
}

void BoxCollider::Detach() {
  if (!box_) return;
  GetPhysics().RemoveBox(box_);
  box_ = 0;
}

// ---------------------------------------------------------------------------------------------

void WheelCollider::Describe(TypeBuilder<WheelCollider>& t) {
  t.Field("radius", &WheelCollider::radius)
      .Field("suspensionDistance", &WheelCollider::suspensionDistance)
      .Field("mass", &WheelCollider::wheelMass)
      .Field("forceAppPointDistance", &WheelCollider::forceAppPointDistance)
      .Field("forwardFriction", &WheelCollider::forwardFriction)
      .Field("sidewaysFriction", &WheelCollider::sidewaysFriction)
      .Custom("suspensionSpring", [](WheelCollider& w, const Json& j, BindContext& ctx) {
        if (!j.is_object()) return ctx.Fail("expected {spring, damper, targetPosition}");
        for (auto& [k, v] : j.items()) {
          float* dst = k == "spring"           ? &w.suspensionSpring.spring
                       : k == "damper"         ? &w.suspensionSpring.damper
                       : k == "targetPosition" ? &w.suspensionSpring.targetPosition
                                               : nullptr;
          if (!dst) return ctx.Fail("unknown spring field \"" + k + "\"");
          if (!ReadValue(v, *dst, ctx)) return false;
        }
        return true;
      });
}

// The wheel handle and the torques are not copied: a copy starts outside the world, and a shared
// handle would let one component's Detach remove the other's wheel. A new setting has to be added
// here by hand.
WheelCollider::WheelCollider(const WheelCollider& o)
    : Collider(o),
      radius(o.radius),
      suspensionDistance(o.suspensionDistance),
      wheelMass(o.wheelMass),
      forceAppPointDistance(o.forceAppPointDistance),
      suspensionSpring(o.suspensionSpring),
      forwardFriction(o.forwardFriction),
      sidewaysFriction(o.sidewaysFriction) {}

// The live wheel's settings from the component's values.
static void CopySettings(const WheelCollider& w, phys::PhysicsWorld::WheelSettings& s) {
  s.radius = w.radius;
  s.suspensionDistance = w.suspensionDistance;
  s.springStiffness = w.suspensionSpring.spring;
  s.springDamper = w.suspensionSpring.damper;
  s.targetPosition = w.suspensionSpring.targetPosition;
  s.forceAppPointDistance = w.forceAppPointDistance;
  s.mass = w.wheelMass;
  s.forwardFriction = w.forwardFriction;
  s.sidewaysFriction = w.sidewaysFriction;
}

void WheelCollider::Attach() {
  if (wheel_ || !body_) return;  // a wheel needs a body to hang from
  Vec3 pos;
  Quat rot;
  RelativePose(Obj(), Vec3{}, body_, pos, rot);
  phys::PhysicsWorld::WheelSettings s;
  CopySettings(*this, s);
  wheel_ = GetPhysics().AddWheel(body_->Handle(), pos, s);
  // A new world wheel starts without torque, so the stored values are sent again; a wheel disabled
  // and re-enabled keeps its drive and brake.
  GetPhysics().SetMotorTorque(wheel_, motor_);
  GetPhysics().SetBrakeTorque(wheel_, brake_);
}

void WheelCollider::Detach() {
  if (!wheel_) return;
  GetPhysics().RemoveWheel(wheel_);
  wheel_ = 0;
}

void WheelCollider::Push() {
  // Writes the live settings in place, which keeps the wheel's spin and compression. Assigning a
  // public field directly has no effect on a live wheel until this runs or the wheel is attached
  // again.
  if (wheel_) CopySettings(*this, GetPhysics().Wheel(wheel_));
}

void WheelCollider::SetMotorTorque(float t) {
  motor_ = t;
  if (wheel_) GetPhysics().SetMotorTorque(wheel_, t);
}
void WheelCollider::SetBrakeTorque(float t) {
  brake_ = t;
  if (wheel_) GetPhysics().SetBrakeTorque(wheel_, t);
}
bool WheelCollider::IsGrounded() const { return wheel_ && GetPhysics().IsGrounded(wheel_); }

void WheelCollider::GetWorldPose(Vec3& pos, Quat& rot) const {
  if (wheel_) {
    auto p = GetPhysics().WorldPose(wheel_);
    pos = p.position;
    rot = p.rotation;
    return;
  }
  // Out of the world the wheel hangs at full extension, as a live one does with no compression: at
  // height 1 with 0.3 of travel and no tilt it sits at 0.7.
  pos = Obj().Position() - Obj().Up() * suspensionDistance;
  rot = Obj().Rotation();
}

float WheelCollider::SprungMass() const {
  if (wheel_) return GetPhysics().SprungMass(wheel_);
  if (!body_) return 0;
  // An estimate from the wheel components under the body's object: 1200 kg over 4 wheels gives 300
  // each. The world counts the wheels attached to the body instead.
  int n = static_cast<int>(body_->Obj().GetComponentsInChildren<WheelCollider>().size());
  return n > 0 ? body_->Mass() / static_cast<float>(n) : 0;
}

void WheelCollider::SetSuspensionSpring(const JointSpring& s) {
  suspensionSpring = s;
  Push();
}
void WheelCollider::SetForceAppPointDistance(float d) {
  forceAppPointDistance = d;
  Push();
}
void WheelCollider::SetSuspensionDistance(float d) {
  suspensionDistance = d;
  Push();
}

// ---------------------------------------------------------------------------------------------

namespace phys {

void PrePhysicsStep(Engine& e) {
  auto& st = State(e);
  bool stale = false;
  for (auto& ref : st.colliders) {
    Collider* c = ref.Get();
    if (!c) {
      stale = true;
      continue;
    }
    PhysicsBridgeAccess::Sync(*c);
  }
  // Erasing waits until the loop is done, since it would invalidate the iteration, and the scan is
  // skipped when nothing has died.
  if (stale) {
    std::erase_if(st.colliders, [](const WeakRef<Collider>& r) { return !r; });
    std::erase_if(st.byKey, [](const auto& kv) { return !kv.second; });
  }
}

void PostPhysicsStep(Engine& e) {
  auto& st = State(e);
  std::erase_if(st.bodies, [](const WeakRef<RigidBody>& r) { return !r; });
  for (auto& ref : st.bodies)
    if (RigidBody* b = ref.Get(); b && b->Handle()) b->PullPose();

  // Copy: a handler may add or remove colliders.
  auto events = e.GetPhysics().Entries();
  for (auto& ev : events) {
    auto ia = st.byKey.find(ev.keyA);
    auto ib = st.byKey.find(ev.keyB);
    if (ia == st.byKey.end() || ib == st.byKey.end()) continue;
    // Copied out of the table because a handler may create colliders, and the insertion can rehash
    // the map and invalidate ia and ib.
    WeakRef<Collider> ra = ia->second, rb = ib->second;
    auto deliver = [&](WeakRef<Collider>& selfRef, WeakRef<Collider>& otherRef, bool flip) {
      Collider* self = selfRef.Get();
      Collider* other = otherRef.Get();
      if (!self || !other) return;
      // The collider's own object hears of it, and so does its body's object.
      std::vector<Object*> targets{&self->Obj()};
      if (self->AttachedBody() && &self->AttachedBody()->Obj() != &self->Obj())
        targets.push_back(&self->AttachedBody()->Obj());
      Collision col;
      if (!ev.trigger) {
        col.other = &other->Obj();
        col.collider = other;
        for (auto& p : ev.points) col.contacts.push_back({p});
        (void)flip;
      }
      for (Object* t : targets) {
        auto life = t->Life();
        // Indexed, with the size read again each round, because a handler may add components and
        // so invalidate iterators.
        for (size_t i = 0; i < t->Components().size(); ++i) {
          if (life.expired() || !t->ActiveInHierarchy()) break;
          Component* c = t->Components()[i].get();
          if (!c->IsActiveAndEnabled()) continue;
          // Looked up again for each component: an earlier handler may have destroyed the other
          // collider, and then col would point at a dead one.
          Collider* o2 = otherRef.Get();
          if (!o2) return;
          if (ev.trigger)
            c->OnTriggerEnter(*o2);
          else
            c->OnCollisionEnter(col);
        }
      }
    };
    // For a trigger pair the world puts a trigger in keyA, so its side is told first.
    deliver(ra, rb, false);
    deliver(rb, ra, true);
  }
}

}  // namespace phys
}  // namespace zv
