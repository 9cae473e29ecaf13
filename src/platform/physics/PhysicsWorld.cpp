#include "platform/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace zv::phys {
namespace {

// Broadphase groups: static never meets static, so static triggers on static ground stay quiet.
constexpr int kGroupBody = 1;
constexpr int kGroupStatic = 2;
constexpr int kGroupBodyTrigger = 4;
constexpr int kMaskBody = kGroupBody | kGroupStatic | kGroupBodyTrigger;
constexpr int kMaskStatic = kGroupBody | kGroupBodyTrigger;
constexpr int kMaskBodyTrigger = kMaskBody;

constexpr float kFriction = 0.6f;
constexpr float kMinMass = 1e-3f;
constexpr float kMinHalfExtent = 1e-3f;
constexpr float kBoxMargin = 0.04f;
// Bullet keeps contact points a little past separation and their refreshed gaps can read just
// above zero at rest. A solid pair starts touching within this gap and only stops once clearly
// apart, so a resting or scraping body does not report a new entry every few steps.
constexpr float kTouchDistance = 0.001f;
constexpr float kSeparateDistance = 0.01f;
constexpr float kRollingResistance = 0.01f;  // share of the normal force
constexpr float kMaxWheelSpin = 300.0f;      // rad/s; keeps a motor spinning in the air sane
constexpr float kCcdAllowedPenetration = 0.01f;
constexpr float kCcdRadiusShare = 0.9f;

btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(const Quat& q) {
  Quat n = q.Normalized();
  return {n.x, n.y, n.z, n.w};
}
Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btTransform MakeTransform(const Vec3& p, const Quat& q) { return btTransform(ToBt(q), ToBt(p)); }

// Rejects pairs of colliders that belong to the same body (a car's trigger and its own hull).
struct OwnerFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
      return false;
    auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
    auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
    int bodyA = oa->getUserIndex2();
    return bodyA == 0 || bodyA != ob->getUserIndex2();
  }
};

// Gathers the broadphase proxies whose boxes overlap an AABB.
struct ProxyCollector : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
  std::vector<const btCollisionObject*> objects;
};

// Segment from + t * delta, t in [0, 1], against a box grown by `inflate`. A segment that starts
// inside counts as no hit, like a game engine's raycast.
bool SegmentBox(const btVector3& from, const btVector3& delta, const btTransform& box,
                const btVector3& half, float inflate, float* fraction, btVector3* normal) {
  btTransform inv = box.inverse();
  btVector3 o = inv * from;
  btVector3 d = inv.getBasis() * delta;
  float enter = -std::numeric_limits<float>::max(), leave = std::numeric_limits<float>::max();
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    float h = half[i] + inflate;
    if (std::fabs(d[i]) < 1e-12f) {
      if (std::fabs(o[i]) > h) return false;
      continue;
    }
    float t1 = (-h - o[i]) / d[i], t2 = (h - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > enter) {
      enter = t1;
      axis = i;
    }
    leave = std::min(leave, t2);
    if (enter > leave) return false;
  }
  if (axis < 0 || enter < 0 || enter > 1) return false;
  btVector3 n(0, 0, 0);
  n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
  *fraction = enter;
  *normal = box.getBasis() * n;
  return true;
}

// One collision pass a step. Step runs it after moving the bodies, so the entries it reports are
// at the poses the caller sees; when nothing was moved, added or removed by hand since, the pass
// Bullet starts its next step with would find the same manifolds, so it is skipped.
struct SteppedWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  bool manifoldsCurrent = false;
  int passes = 0;
  void performDiscreteCollisionDetection() override {
    if (manifoldsCurrent) return;
    ++passes;
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    manifoldsCurrent = true;
  }
};

}  // namespace

struct PhysicsWorld::Impl {
  struct Body {
    float mass = 1;
    Vec3 com;
    btTransform comFrame = btTransform::getIdentity();  // principal frame at the COM, body-local
    std::unique_ptr<btCompoundShape> shape;
    std::unique_ptr<btRigidBody> rb;
    std::vector<Handle> boxes;   // attached, in creation order
    std::vector<Handle> wheels;  // in creation order
    btVector3 force{0, 0, 0}, torque{0, 0, 0};
    bool locked = false;
    float ccdRadius = 0;
  };
  struct Box {
    Handle body = 0;
    Vec3 center;
    Quat rotation;
    Vec3 half;
    bool trigger = false;
    bool enabled = true;
    std::uint64_t key = 0;
    std::unique_ptr<btBoxShape> shape;
    std::unique_ptr<btCollisionObject> object;  // static boxes and triggers on bodies
  };
  struct Wheel {
    Handle body = 0;
    Vec3 attach;
    WheelSettings settings;
    float motor = 0, brake = 0;
    bool grounded = false;
    float compression = 0;
    float spinAngle = 0;  // radians
    float spinSpeed = 0;  // rad/s
    // What the last ray found, for rolling the wheel along once the step has moved the body.
    btVector3 rollDir{0, 0, 0};
    btRigidBody* ground = nullptr;
  };

  Impl();
  ~Impl();

  Body* FindBody(Handle h) {
    auto it = bodies.find(h);
    return it == bodies.end() ? nullptr : &it->second;
  }
  const Body* FindBody(Handle h) const {
    auto it = bodies.find(h);
    return it == bodies.end() ? nullptr : &it->second;
  }
  Box* FindBox(Handle h) {
    auto it = boxes.find(h);
    return it == boxes.end() ? nullptr : &it->second;
  }
  const Box* FindBox(Handle h) const {
    auto it = boxes.find(h);
    return it == boxes.end() ? nullptr : &it->second;
  }
  Wheel* FindWheel(Handle h) {
    auto it = wheels.find(h);
    return it == wheels.end() ? nullptr : &it->second;
  }
  const Wheel* FindWheel(Handle h) const {
    auto it = wheels.find(h);
    return it == wheels.end() ? nullptr : &it->second;
  }

  static btTransform ObjectTransform(const Body& b) {
    return b.rb->getWorldTransform() * b.comFrame.inverse();
  }
  static btTransform BoxLocal(const Box& x) { return MakeTransform(x.center, x.rotation); }
  float SprungMass(const Wheel& w) const {
    const Body* b = FindBody(w.body);
    return b && !b->wheels.empty() ? b->mass / static_cast<float>(b->wheels.size()) : 0.0f;
  }

  // Box handle of a collision object, or of one child of a body's compound.
  Handle BoxOf(const btCollisionObject* obj, int childIndex) const {
    const btCollisionShape* shape = obj->getCollisionShape();
    if (shape->isCompound()) {
      auto* compound = static_cast<const btCompoundShape*>(shape);
      if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return 0;
      shape = compound->getChildShape(childIndex);
    }
    return shape->getUserIndex();
  }

  struct SegmentHit {
    const btCollisionObject* object = nullptr;
    Handle box = 0;
    float fraction = 1;
    btVector3 normal{0, 1, 0};
  };
  bool CastSegment(const btVector3& from, const btVector3& to, const btCollisionObject* ignore,
                   float inflate, SegmentHit* hit);
  void Rebuild(Body& b);
  void SyncTriggers(const Body& b);
  void AddObject(Box& x);
  void RemoveObject(Box& x);
  void UpdateWheels(float dt);
  void RollWheels(float dt);
  void ClampFastBodies(const std::vector<btVector3>& before);
  void UpdateContacts();

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  OwnerFilter filter;
  SteppedWorld world{&dispatcher, &broadphase, &solver, &config};

  std::map<Handle, Body> bodies;
  std::map<Handle, Box> boxes;
  std::map<Handle, Wheel> wheels;
  Handle next = 1;
  std::set<std::pair<Handle, Handle>> touching;
  std::vector<ContactEvent> entries;
  WheelSettings scratch;
};

PhysicsWorld::Impl::Impl() {
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  world.getDispatchInfo().m_deterministicOverlappingPairs = true;
  world.setGravity(btVector3(0, -9.81f, 0));
}

PhysicsWorld::Impl::~Impl() {
  // Bullet does not own what was added; take everything out before the members go.
  for (auto& [h, x] : boxes) RemoveObject(x);
  for (auto& [h, b] : bodies) world.removeRigidBody(b.rb.get());
}

void PhysicsWorld::Impl::AddObject(Box& x) {
  if (!x.object || x.object->getBroadphaseHandle()) return;
  world.manifoldsCurrent = false;
  bool onBody = x.body != 0;
  world.addCollisionObject(x.object.get(), onBody ? kGroupBodyTrigger : kGroupStatic,
                           onBody ? kMaskBodyTrigger : kMaskStatic);
}

void PhysicsWorld::Impl::RemoveObject(Box& x) {
  world.manifoldsCurrent = false;
  if (x.object && x.object->getBroadphaseHandle()) world.removeCollisionObject(x.object.get());
}

void PhysicsWorld::Impl::SyncTriggers(const Body& b) {
  btTransform objectTr = ObjectTransform(b);
  for (Handle h : b.boxes) {
    Box& x = boxes.at(h);
    if (!x.object) continue;
    x.object->setWorldTransform(objectTr * BoxLocal(x));
    if (x.object->getBroadphaseHandle()) world.updateSingleAabb(x.object.get());
  }
}

// Closest solid box along from-to, skipping triggers and `ignore`. Bullet's convex raycast loses
// the ground on long boxes (its iterative cast struggles with large extents), and every collider
// here is a box, so the broadphase picks candidates and an exact slab test does the rest.
bool PhysicsWorld::Impl::CastSegment(const btVector3& from, const btVector3& to,
                                     const btCollisionObject* ignore, float inflate,
                                     SegmentHit* hit) {
  btVector3 lo = from, hi = from;
  lo.setMin(to);
  hi.setMax(to);
  btVector3 pad(inflate, inflate, inflate);
  ProxyCollector found;
  broadphase.aabbTest(lo - pad, hi + pad, found);
  btVector3 delta = to - from;
  bool any = false;
  auto test = [&](const btCollisionObject* obj, const btCollisionShape* shape,
                  const btTransform& tr) {
    auto* box = static_cast<const btBoxShape*>(shape);
    float fraction;
    btVector3 normal;
    if (!SegmentBox(from, delta, tr, box->getHalfExtentsWithMargin(), inflate, &fraction, &normal))
      return;
    if (any && fraction >= hit->fraction) return;
    any = true;
    *hit = {obj, shape->getUserIndex(), fraction, normal};
  };
  for (const btCollisionObject* obj : found.objects) {
    if (obj == ignore || !obj->hasContactResponse()) continue;
    const btCollisionShape* shape = obj->getCollisionShape();
    if (shape->isCompound()) {
      auto* compound = static_cast<const btCompoundShape*>(shape);
      for (int i = 0; i < compound->getNumChildShapes(); ++i)
        test(obj, compound->getChildShape(i),
             obj->getWorldTransform() * compound->getChildTransform(i));
    } else {
      test(obj, shape, obj->getWorldTransform());
    }
  }
  return any;
}

// Recomputes the compound, mass properties and COM frame after any change to the body's solid
// boxes, mass or centre of mass, keeping the body frame where it is.
void PhysicsWorld::Impl::Rebuild(Body& b) {
  world.manifoldsCurrent = false;
  std::vector<const Box*> solids;
  float totalVolume = 0;
  for (Handle h : b.boxes) {
    const Box& x = boxes.at(h);
    if (x.trigger || !x.enabled) continue;
    solids.push_back(&x);
    totalVolume += x.half.x * x.half.y * x.half.z;
  }

  // Uniform density over the boxes, parallel-axis shifted to the COM.
  btVector3 com = ToBt(b.com);
  btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const Box* x : solids) {
    float share = totalVolume > 0 ? x->half.x * x->half.y * x->half.z / totalVolume
                                  : 1.0f / static_cast<float>(solids.size());
    float m = b.mass * share;
    float hx2 = x->half.x * x->half.x, hy2 = x->half.y * x->half.y, hz2 = x->half.z * x->half.z;
    btMatrix3x3 local(m * (hy2 + hz2) / 3, 0, 0, 0, m * (hx2 + hz2) / 3, 0, 0, 0,
                      m * (hx2 + hy2) / 3);
    btMatrix3x3 r(ToBt(x->rotation));
    btMatrix3x3 part = r * local * r.transpose();
    btVector3 d = ToBt(x->center) - com;
    float d2 = d.length2();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) part[i][j] += m * ((i == j ? d2 : 0.0f) - d[i] * d[j]);
    inertia += part;
  }
  if (solids.empty()) {
    float i = b.mass / 6;  // a 1 m cube, so an empty body still turns sensibly
    inertia = btMatrix3x3(i, 0, 0, 0, i, 0, 0, 0, i);
  }
  btMatrix3x3 axes;
  inertia.diagonalize(axes, 1e-6f, 32);
  float minInertia = b.mass * 1e-6f;
  btVector3 principal(std::max(inertia[0][0], minInertia), std::max(inertia[1][1], minInertia),
                      std::max(inertia[2][2], minInertia));

  btTransform newFrame(axes, com);
  btTransform newFrameInv = newFrame.inverse();
  auto shape = std::make_unique<btCompoundShape>(false, static_cast<int>(solids.size()));
  for (const Box* x : solids) shape->addChildShape(newFrameInv * BoxLocal(*x), x->shape.get());

  // CCD sphere: the largest ball around the COM that stays inside one of the boxes.
  b.ccdRadius = 0;
  for (const Box* x : solids) {
    btVector3 p = btMatrix3x3(ToBt(x->rotation)).transpose() * (com - ToBt(x->center));
    float inside = std::min(
        {x->half.x - std::fabs(p.x()), x->half.y - std::fabs(p.y()), x->half.z - std::fabs(p.z())});
    b.ccdRadius = std::max(b.ccdRadius, inside * kCcdRadiusShare);
  }

  btRigidBody* rb = b.rb.get();
  btTransform oldTr = rb->getWorldTransform();
  btTransform objectTr = oldTr * b.comFrame.inverse();
  btTransform newTr = objectTr * newFrame;
  btVector3 w = rb->getAngularVelocity();
  rb->setLinearVelocity(rb->getLinearVelocity() + w.cross(newTr.getOrigin() - oldTr.getOrigin()));
  rb->setWorldTransform(newTr);
  rb->setInterpolationWorldTransform(newTr);

  if (rb->getBroadphaseHandle())
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(rb->getBroadphaseHandle(),
                                                              &dispatcher);
  rb->setCollisionShape(shape.get());
  b.shape = std::move(shape);
  b.comFrame = newFrame;
  rb->setMassProps(b.mass, principal);
  rb->updateInertiaTensor();
  rb->setGravity(world.getGravity());
  if (rb->getBroadphaseHandle()) world.updateSingleAabb(rb);
  SyncTriggers(b);
}

void PhysicsWorld::Impl::UpdateWheels(float dt) {
  // All wheels read the velocities the step started with; impulses go in afterwards, or the
  // first wheel of a car would change what the others measure.
  struct Push {
    btRigidBody* body;
    btRigidBody* other;
    btVector3 impulse, at, otherAt;
  };
  std::vector<Push> pushes;
  btVector3 gravity = world.getGravity();
  for (auto& [h, w] : wheels) {
    Body& b = bodies.at(w.body);
    btRigidBody* rb = b.rb.get();
    const WheelSettings& s = w.settings;
    float radius = std::max(s.radius, 1e-3f);
    float travel = std::max(s.suspensionDistance, 0.0f);
    btTransform objectTr = ObjectTransform(b);
    const btMatrix3x3& basis = objectTr.getBasis();
    btVector3 up = basis.getColumn(1), forward = basis.getColumn(2);
    btVector3 from = objectTr * ToBt(w.attach);
    float rayLength = travel + radius;
    btVector3 to = from - up * rayLength;

    SegmentHit ray;
    w.grounded = CastSegment(from, to, rb, 0, &ray);
    w.ground = nullptr;
    w.rollDir.setZero();
    if (!w.grounded) {
      // Hanging at full extension; the wheel spins against its own inertia.
      w.compression = 0;
      float inertia = 0.5f * std::max(s.mass, 1e-3f) * radius * radius;
      w.spinSpeed += w.motor / inertia * dt;
      float slow = std::max(w.brake, 0.0f) / inertia * dt;
      w.spinSpeed =
          std::fabs(w.spinSpeed) <= slow ? 0 : w.spinSpeed - std::copysign(slow, w.spinSpeed);
      w.spinSpeed = std::clamp(w.spinSpeed, -kMaxWheelSpin, kMaxWheelSpin);
      w.spinAngle = std::remainder(w.spinAngle + w.spinSpeed * dt, 2 * kPi);
      continue;
    }

    float hitDistance = ray.fraction * rayLength;
    w.compression = std::clamp(travel - (hitDistance - radius), 0.0f, travel);
    btVector3 normal = ray.normal;
    btVector3 hit = from + (to - from) * ray.fraction;
    btVector3 apply = hit + up * s.forceAppPointDistance;

    btRigidBody* other = const_cast<btRigidBody*>(btRigidBody::upcast(ray.object));
    if (other && other->getInvMass() == 0) other = nullptr;
    btVector3 velocity = rb->getVelocityInLocalPoint(hit - rb->getCenterOfMassPosition());
    if (other) velocity -= other->getVelocityInLocalPoint(hit - other->getCenterOfMassPosition());

    float sprung = SprungMass(w);
    // The damper may at most stop the sprung mass within one step: stiffer would blow up.
    float damper = std::min(std::max(s.springDamper, 0.0f), sprung / dt);
    // How fast the ray's hit distance shrinks: motion along the ground normal, seen along the
    // (possibly tilted) suspension axis. Sliding over flat ground is not compression.
    float compressionSpeed = -velocity.dot(normal) / std::max(up.dot(normal), 0.1f);
    float normalForce =
        std::max(0.0f, s.springStiffness * w.compression + damper * compressionSpeed);

    btVector3 longDir = forward - normal * forward.dot(normal);
    btVector3 total = up * normalForce;
    w.ground = other;
    if (longDir.length2() > 1e-6f) {
      longDir.normalize();
      w.rollDir = longDir;
      btVector3 sideDir = normal.cross(longDir);
      float longSpeed = velocity.dot(longDir);
      float sideSpeed = velocity.dot(sideDir);

      float drive = w.motor / radius;
      // Brake and rolling resistance push towards rest (holding against the drive and the
      // slope), never past it.
      float resist = std::max(w.brake, 0.0f) / radius + kRollingResistance * normalForce;
      float hold = -sprung * longSpeed / dt - drive - sprung * gravity.dot(longDir);
      float longGrip = std::max(s.forwardFriction, 0.0f) * normalForce;
      float longForce = std::clamp(drive + std::clamp(hold, -resist, resist), -longGrip, longGrip);
      float sideGrip = std::max(s.sidewaysFriction, 0.0f) * normalForce;
      float sideForce = std::clamp(-sprung * sideSpeed / dt, -sideGrip, sideGrip);
      total += longDir * longForce + sideDir * sideForce;
    }

    pushes.push_back({rb, other, total * dt, apply - rb->getCenterOfMassPosition(),
                      other ? hit - other->getCenterOfMassPosition() : btVector3(0, 0, 0)});
  }
  for (const Push& p : pushes) {
    p.body->applyImpulse(p.impulse, p.at);
    if (p.other) p.other->applyImpulse(-p.impulse, p.otherAt);
  }
}

// A grounded wheel rolls with its contact point, at the speed the step ended with.
void PhysicsWorld::Impl::RollWheels(float dt) {
  for (auto& [h, w] : wheels) {
    if (!w.grounded) continue;
    const Body& b = bodies.at(w.body);
    const btRigidBody* rb = b.rb.get();
    float radius = std::max(w.settings.radius, 1e-3f);
    float length = std::max(w.settings.suspensionDistance, 0.0f) - w.compression;
    btTransform objectTr = ObjectTransform(b);
    btVector3 up = objectTr.getBasis().getColumn(1);
    btVector3 contact = objectTr * ToBt(w.attach) - up * (length + radius);
    btVector3 velocity = rb->getVelocityInLocalPoint(contact - rb->getCenterOfMassPosition());
    if (w.ground)
      velocity -= w.ground->getVelocityInLocalPoint(contact - w.ground->getCenterOfMassPosition());
    w.spinSpeed = velocity.dot(w.rollDir) / radius;
    w.spinAngle = std::remainder(w.spinAngle + w.spinSpeed * dt, 2 * kPi);
  }
}

// Bullet only sweeps convex shapes, and our bodies are compounds: sweep a ball that fits inside
// the body (against boxes grown by its radius) along this step's motion and pull the body back to
// the first solid it would hit. The contact solver takes it from there next step.
void PhysicsWorld::Impl::ClampFastBodies(const std::vector<btVector3>& before) {
  size_t i = 0;
  for (auto& [h, b] : bodies) {
    btVector3 from = before[i++];
    if (b.ccdRadius <= 0) continue;
    btRigidBody* rb = b.rb.get();
    btVector3 to = rb->getWorldTransform().getOrigin();
    btVector3 motion = to - from;
    if (motion.length2() <= b.ccdRadius * b.ccdRadius) continue;
    SegmentHit sweep;
    if (!CastSegment(from, to, rb, b.ccdRadius, &sweep)) continue;
    // Barely moving into the surface: leave it to the contact solver.
    if (sweep.normal.dot(motion) >= -kCcdAllowedPenetration) continue;
    btTransform tr = rb->getWorldTransform();
    tr.setOrigin(from + motion * sweep.fraction);
    rb->setWorldTransform(tr);
    rb->setInterpolationWorldTransform(tr);
  }
}

void PhysicsWorld::Impl::UpdateContacts() {
  struct PairInfo {
    float minDistance = std::numeric_limits<float>::max();
    std::vector<Vec3> points;
  };
  std::map<std::pair<Handle, Handle>, PairInfo> pairs;
  int count = dispatcher.getNumManifolds();
  for (int i = 0; i < count; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    for (int p = 0; p < m->getNumContacts(); ++p) {
      const btManifoldPoint& pt = m->getContactPoint(p);
      Handle a = BoxOf(m->getBody0(), pt.m_index0);
      Handle c = BoxOf(m->getBody1(), pt.m_index1);
      if (a <= 0 || c <= 0 || a == c) continue;
      PairInfo& info = pairs[std::minmax(a, c)];
      info.minDistance = std::min(info.minDistance, pt.getDistance());
      if (pt.getDistance() <= kTouchDistance)
        info.points.push_back(FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f));
    }
  }

  std::set<std::pair<Handle, Handle>> now;
  for (auto& [key, info] : pairs) {
    const Box* a = FindBox(key.first);
    const Box* c = FindBox(key.second);
    if (!a || !c) continue;
    bool trigger = a->trigger || c->trigger;
    bool was = touching.count(key) > 0;
    float limit = trigger ? 0.0f : (was ? kSeparateDistance : kTouchDistance);
    if (info.minDistance > limit) continue;
    now.insert(key);
    if (was) continue;
    ContactEvent e;
    e.trigger = trigger;
    bool swap = trigger && !a->trigger;
    e.keyA = swap ? c->key : a->key;
    e.keyB = swap ? a->key : c->key;
    if (!trigger) e.points = std::move(info.points);
    entries.push_back(std::move(e));
  }
  touching.swap(now);
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(const Vec3& gravity) { impl_->world.setGravity(ToBt(gravity)); }
Vec3 PhysicsWorld::Gravity() const { return FromBt(impl_->world.getGravity()); }

Handle PhysicsWorld::CreateBody(float mass, const Vec3& position, const Quat& rotation) {
  Handle h = impl_->next++;
  Impl::Body& b = impl_->bodies[h];
  b.mass = std::max(mass, kMinMass);
  b.shape = std::make_unique<btCompoundShape>(false);
  btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, b.shape.get(), btVector3(1, 1, 1));
  info.m_startWorldTransform = MakeTransform(position, rotation);
  info.m_friction = kFriction;
  info.m_restitution = 0;
  b.rb = std::make_unique<btRigidBody>(info);
  b.rb->setUserIndex(0);
  b.rb->setUserIndex2(h);
  // Sleeping would freeze a parked car against its own wheel forces.
  b.rb->setActivationState(DISABLE_DEACTIVATION);
  impl_->world.addRigidBody(b.rb.get(), kGroupBody, kMaskBody);
  impl_->Rebuild(b);
  return h;
}

void PhysicsWorld::DestroyBody(Handle body) {
  Impl::Body* b = impl_->FindBody(body);
  if (!b) return;
  impl_->world.manifoldsCurrent = false;
  impl_->world.removeRigidBody(b->rb.get());
  for (Handle h : b->boxes) {
    impl_->RemoveObject(impl_->boxes.at(h));
    impl_->boxes.erase(h);
  }
  for (Handle h : b->wheels) impl_->wheels.erase(h);
  impl_->bodies.erase(body);
}

void PhysicsWorld::SetBodyPose(Handle body, const Vec3& position, const Quat& rotation) {
  Impl::Body* b = impl_->FindBody(body);
  if (!b) return;
  btTransform tr = MakeTransform(position, rotation) * b->comFrame;
  // Components write back the pose they just read (the car pins itself to the side plane every
  // frame); that rounding is no move, and keeps the last collision pass good for the next step.
  const btTransform& old = b->rb->getWorldTransform();
  constexpr float kNoMove = 1e-6f;
  bool moved = (tr.getOrigin() - old.getOrigin()).length2() > kNoMove * kNoMove;
  for (int i = 0; i < 3 && !moved; ++i)
    moved = (tr.getBasis()[i] - old.getBasis()[i]).length2() > kNoMove * kNoMove;
  if (moved) impl_->world.manifoldsCurrent = false;
  b->rb->setWorldTransform(tr);
  b->rb->setInterpolationWorldTransform(tr);
  impl_->world.updateSingleAabb(b->rb.get());
  impl_->SyncTriggers(*b);
}

Vec3 PhysicsWorld::BodyPosition(Handle body) const {
  const Impl::Body* b = impl_->FindBody(body);
  return b ? FromBt(Impl::ObjectTransform(*b).getOrigin()) : Vec3{};
}

Quat PhysicsWorld::BodyRotation(Handle body) const {
  const Impl::Body* b = impl_->FindBody(body);
  return b ? FromBt(Impl::ObjectTransform(*b).getRotation()) : Quat{};
}

Vec3 PhysicsWorld::Velocity(Handle body) const {
  const Impl::Body* b = impl_->FindBody(body);
  return b ? FromBt(b->rb->getLinearVelocity()) : Vec3{};
}

void PhysicsWorld::SetVelocity(Handle body, const Vec3& velocity) {
  if (Impl::Body* b = impl_->FindBody(body))
    b->rb->setLinearVelocity(ToBt(velocity) * b->rb->getLinearFactor());
}

Vec3 PhysicsWorld::AngularVelocity(Handle body) const {
  const Impl::Body* b = impl_->FindBody(body);
  return b ? FromBt(b->rb->getAngularVelocity()) : Vec3{};
}

void PhysicsWorld::SetAngularVelocity(Handle body, const Vec3& angularVelocity) {
  if (Impl::Body* b = impl_->FindBody(body))
    b->rb->setAngularVelocity(ToBt(angularVelocity) * b->rb->getAngularFactor());
}

float PhysicsWorld::Mass(Handle body) const {
  const Impl::Body* b = impl_->FindBody(body);
  return b ? b->mass : 0.0f;
}

void PhysicsWorld::SetMass(Handle body, float mass) {
  Impl::Body* b = impl_->FindBody(body);
  if (!b) return;
  b->mass = std::max(mass, kMinMass);
  impl_->Rebuild(*b);
}

Vec3 PhysicsWorld::CenterOfMass(Handle body) const {
  const Impl::Body* b = impl_->FindBody(body);
  return b ? b->com : Vec3{};
}

void PhysicsWorld::SetCenterOfMass(Handle body, const Vec3& local) {
  Impl::Body* b = impl_->FindBody(body);
  if (!b) return;
  b->com = local;
  impl_->Rebuild(*b);
}

void PhysicsWorld::AddForce(Handle body, const Vec3& worldForce) {
  if (Impl::Body* b = impl_->FindBody(body)) b->force += ToBt(worldForce);
}

void PhysicsWorld::AddTorque(Handle body, const Vec3& worldTorque) {
  if (Impl::Body* b = impl_->FindBody(body)) b->torque += ToBt(worldTorque);
}

void PhysicsWorld::SetPlaneLock(Handle body, bool locked) {
  Impl::Body* b = impl_->FindBody(body);
  if (!b) return;
  btRigidBody* rb = b->rb.get();
  b->locked = locked;
  rb->setLinearFactor(locked ? btVector3(0, 1, 1) : btVector3(1, 1, 1));
  rb->setAngularFactor(locked ? btVector3(1, 0, 0) : btVector3(1, 1, 1));
  rb->setLinearVelocity(rb->getLinearVelocity() * rb->getLinearFactor());
  rb->setAngularVelocity(rb->getAngularVelocity() * rb->getAngularFactor());
  // The gyroscopic term bypasses the angular factor and would leak yaw into a locked body.
  int flags = rb->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
  rb->setFlags(locked ? flags : flags | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
}

bool PhysicsWorld::PlaneLocked(Handle body) const {
  const Impl::Body* b = impl_->FindBody(body);
  return b && b->locked;
}

Handle PhysicsWorld::AddBox(Handle body, const Vec3& center, const Quat& rotation,
                            const Vec3& halfExtents, bool trigger, std::uint64_t key) {
  Impl::Body* b = nullptr;
  if (body != 0 && !(b = impl_->FindBody(body))) return 0;
  Handle h = impl_->next++;
  Impl::Box& x = impl_->boxes[h];
  x.body = body;
  x.center = center;
  x.rotation = rotation.Normalized();
  x.half = {std::max(std::fabs(halfExtents.x), kMinHalfExtent),
            std::max(std::fabs(halfExtents.y), kMinHalfExtent),
            std::max(std::fabs(halfExtents.z), kMinHalfExtent)};
  x.trigger = trigger;
  x.key = key;
  x.shape = std::make_unique<btBoxShape>(ToBt(x.half));
  // Bullet keeps the margin inside the box; thin boxes need a thinner one.
  x.shape->setMargin(std::min({kBoxMargin, x.half.x, x.half.y, x.half.z}) * 0.999f);
  x.shape->setUserIndex(h);

  if (!b || trigger) {
    x.object = std::make_unique<btCollisionObject>();
    x.object->setCollisionShape(x.shape.get());
    x.object->setUserIndex(h);
    x.object->setUserIndex2(body);
    int flags = b ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    x.object->setCollisionFlags(flags);
    x.object->setFriction(kFriction);
    x.object->setRestitution(0);
    x.object->setActivationState(DISABLE_DEACTIVATION);
    x.object->setWorldTransform(b ? Impl::ObjectTransform(*b) * Impl::BoxLocal(x)
                                  : Impl::BoxLocal(x));
    impl_->AddObject(x);
  }
  if (b) {
    b->boxes.push_back(h);
    if (!trigger) impl_->Rebuild(*b);
  }
  return h;
}

void PhysicsWorld::RemoveBox(Handle box) {
  Impl::Box* x = impl_->FindBox(box);
  if (!x) return;
  impl_->RemoveObject(*x);
  if (Impl::Body* b = impl_->FindBody(x->body)) {
    b->boxes.erase(std::find(b->boxes.begin(), b->boxes.end(), box));
    if (!x->trigger) impl_->Rebuild(*b);
  }
  impl_->boxes.erase(box);
}

void PhysicsWorld::SetBoxEnabled(Handle box, bool enabled) {
  Impl::Box* x = impl_->FindBox(box);
  if (!x || x->enabled == enabled) return;
  x->enabled = enabled;
  Impl::Body* b = impl_->FindBody(x->body);
  if (x->object) {
    if (!enabled) {
      impl_->RemoveObject(*x);
    } else {
      if (b) x->object->setWorldTransform(Impl::ObjectTransform(*b) * Impl::BoxLocal(*x));
      impl_->AddObject(*x);
    }
  } else if (b) {
    impl_->Rebuild(*b);
  }
}

bool PhysicsWorld::BoxEnabled(Handle box) const {
  const Impl::Box* x = impl_->FindBox(box);
  return x && x->enabled;
}

void PhysicsWorld::SetStaticBoxPose(Handle box, const Vec3& position, const Quat& rotation) {
  Impl::Box* x = impl_->FindBox(box);
  if (!x || x->body != 0) return;
  x->center = position;
  x->rotation = rotation.Normalized();
  x->object->setWorldTransform(Impl::BoxLocal(*x));
  impl_->world.manifoldsCurrent = false;
  if (x->object->getBroadphaseHandle()) impl_->world.updateSingleAabb(x->object.get());
}

Handle PhysicsWorld::AddWheel(Handle body, const Vec3& attachLocal, const WheelSettings& settings) {
  Impl::Body* b = impl_->FindBody(body);
  if (!b) return 0;
  Handle h = impl_->next++;
  Impl::Wheel& w = impl_->wheels[h];
  w.body = body;
  w.attach = attachLocal;
  w.settings = settings;
  b->wheels.push_back(h);
  return h;
}

void PhysicsWorld::RemoveWheel(Handle wheel) {
  Impl::Wheel* w = impl_->FindWheel(wheel);
  if (!w) return;
  if (Impl::Body* b = impl_->FindBody(w->body))
    b->wheels.erase(std::find(b->wheels.begin(), b->wheels.end(), wheel));
  impl_->wheels.erase(wheel);
}

PhysicsWorld::WheelSettings& PhysicsWorld::Wheel(Handle wheel) {
  Impl::Wheel* w = impl_->FindWheel(wheel);
  return w ? w->settings : impl_->scratch;
}

void PhysicsWorld::SetMotorTorque(Handle wheel, float torque) {
  if (Impl::Wheel* w = impl_->FindWheel(wheel)) w->motor = torque;
}

float PhysicsWorld::MotorTorque(Handle wheel) const {
  const Impl::Wheel* w = impl_->FindWheel(wheel);
  return w ? w->motor : 0.0f;
}

void PhysicsWorld::SetBrakeTorque(Handle wheel, float torque) {
  if (Impl::Wheel* w = impl_->FindWheel(wheel)) w->brake = torque;
}

float PhysicsWorld::BrakeTorque(Handle wheel) const {
  const Impl::Wheel* w = impl_->FindWheel(wheel);
  return w ? w->brake : 0.0f;
}

bool PhysicsWorld::IsGrounded(Handle wheel) const {
  const Impl::Wheel* w = impl_->FindWheel(wheel);
  return w && w->grounded;
}

WheelPose PhysicsWorld::WorldPose(Handle wheel) const {
  const Impl::Wheel* w = impl_->FindWheel(wheel);
  if (!w) return {};
  const Impl::Body& b = impl_->bodies.at(w->body);
  btTransform objectTr = Impl::ObjectTransform(b);
  btVector3 up = objectTr.getBasis().getColumn(1);
  float length = std::max(w->settings.suspensionDistance, 0.0f) - w->compression;
  WheelPose pose;
  pose.position = FromBt(objectTr * ToBt(w->attach) - up * length);
  pose.rotation =
      FromBt(objectTr.getRotation()) * Quat::AxisAngle(Vec3::Right(), w->spinAngle * kRadToDeg);
  return pose;
}

float PhysicsWorld::SprungMass(Handle wheel) const {
  const Impl::Wheel* w = impl_->FindWheel(wheel);
  return w ? impl_->SprungMass(*w) : 0.0f;
}

float PhysicsWorld::SuspensionCompression(Handle wheel) const {
  const Impl::Wheel* w = impl_->FindWheel(wheel);
  return w ? w->compression : 0.0f;
}

float PhysicsWorld::WheelAngularVelocity(Handle wheel) const {
  const Impl::Wheel* w = impl_->FindWheel(wheel);
  return w ? w->spinSpeed : 0.0f;
}

bool PhysicsWorld::Raycast(const Vec3& from, const Vec3& dir, float maxDist, Vec3* hitPoint,
                           std::uint64_t* key) const {
  Vec3 d = dir.Normalized();
  if (!(maxDist > 0) || d.SqrLength() == 0) return false;
  btVector3 a = ToBt(from), b = ToBt(from + d * maxDist);
  Impl::SegmentHit hit;
  if (!impl_->CastSegment(a, b, nullptr, 0, &hit)) return false;
  if (hitPoint) *hitPoint = FromBt(a + (b - a) * hit.fraction);
  if (key) {
    const Impl::Box* x = impl_->FindBox(hit.box);
    *key = x ? x->key : 0;
  }
  return true;
}

void PhysicsWorld::Step(float dt) {
  Impl& w = *impl_;
  w.entries.clear();
  if (!(dt > 0)) return;

  w.UpdateWheels(dt);
  std::vector<btVector3> before;
  before.reserve(w.bodies.size());
  for (auto& [h, b] : w.bodies) {
    // As impulses, so the plane lock's factors apply to the whole response.
    b.rb->applyCentralImpulse(b.force * dt);
    b.rb->applyTorqueImpulse(b.torque * dt);
    b.force.setZero();
    b.torque.setZero();
    before.push_back(b.rb->getWorldTransform().getOrigin());
  }

  w.world.stepSimulation(dt, 0, dt);
  w.ClampFastBodies(before);
  w.RollWheels(dt);
  for (auto& [h, b] : w.bodies) w.SyncTriggers(b);
  // Contacts at the poses the caller now sees. This pass also serves the next step, whose own
  // pass is skipped unless something is moved, added or removed in between.
  w.world.manifoldsCurrent = false;
  w.world.performDiscreteCollisionDetection();
  w.UpdateContacts();
}

const std::vector<ContactEvent>& PhysicsWorld::Entries() const { return impl_->entries; }
int PhysicsWorld::CollisionPasses() const { return impl_->world.passes; }

}  // namespace zv::phys
