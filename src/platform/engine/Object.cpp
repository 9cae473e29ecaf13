/*
 * Keeps the object tree with its poses and active states, and passes component calls on to the
 * engine. An object stores only its local pose; world values are worked out on demand by walking
 * up the parents, and world setters convert through the parent before storing. Position and
 * rotation setters end in PoseChanged, which tells the object's listener. Activity runs downwards,
 * from SetActive or SetParent through RefreshActive. Name and tag changes go to the engine.
 */
#include "platform/engine/Object.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace zv {

Object::Object(Engine& engine, std::string name, std::uint64_t id)
    : engine_(&engine), name_(std::move(name)), id_(id) {}

// Defined here because Object.h only declares PendingBuild, and the unique_ptr to it needs the
// complete type to delete it.
Object::~Object() = default;

void Object::SetName(const std::string& n) { engine_->Rename(*this, n); }

void Object::SetTag(const std::string& t) { engine_->Retag(*this, t); }

void Object::BuildPending() const { engine_->BuildPending(const_cast<Object&>(*this)); }

// Only a root stores its scene, so the answer comes from the top of the tree.
Scene* Object::GetScene() const {
  const Object* o = this;
  while (o->parent_) o = o->parent_;
  return o->scene_;
}

void Object::SetActive(bool active) {
  if (activeSelf_ == active || dead_) return;
  activeSelf_ = active;
  // A root has no parent to switch it off, so it counts as having an active one.
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void Object::RefreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  bool was = activeInHierarchy_;
  engine_->SetActiveInHierarchy(*this, now);
  if (now && !was) engine_->OnActivated(*this);
  // Children may have been destroyed by a component's creation step; walk a copy.
  auto kids = children_;
  // Reads activeInHierarchy_ again instead of using `now`, since activation may have switched this
  // object off meanwhile. The dead_ test needs a destroyed child's memory to last until the walk
  // ends.
  for (Object* c : kids)
    if (!c->dead_) c->RefreshActive(activeInHierarchy_);
}

void Object::SetParent(Object* parent, bool keepWorldPose) {
  if (parent == parent_ || parent == this || dead_) return;
  for (Object* p = parent; p; p = p->parent_)
    if (p == this) return;  // would make a loop
  // World pose and scene must be read while the old parent is still linked, because both are found
  // by walking up.
  Vec3 wp = Position();
  Quat wr = Rotation();
  Vec3 ws = LossyScale();
  Scene* oldScene = GetScene();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  } else if (scene_) {
    auto& roots = scene_->roots_;
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    // Below a parent the scene is the root's to know, so the object's own pointer is cleared.
    scene_ = nullptr;
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
  } else {
    scene_ = oldScene;
    if (scene_) scene_->roots_.push_back(this);
  }
  if (keepWorldPose) {
    SetPositionAndRotation(wp, wr);
    Vec3 ps = parent_ ? parent_->LossyScale() : Vec3::One();
    // World scale 2 under a parent of scale 4 becomes local 0.5; a parent axis of scale 0 keeps
    // the world value instead of dividing.
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
  }
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

Object* Object::FindChild(const std::string& path) const {
  const Object* cur = this;
  size_t start = 0;
  // With <=, a path ending in '/' gets one last empty part, which is skipped like a leading one:
  // "/a/" finds the same child as "a". An empty path gives this object, and ".." above a root ends
  // in nullptr.
  while (cur && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      cur = cur->parent_;
    } else {
      const Object* next = nullptr;
      for (Object* c : cur->children_)
        if (!c->dead_ && c->name_ == part) {
          next = c;
          break;
        }
      cur = next;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Object*>(cur);
}

std::string Object::Path() const {
  std::string p = "/" + name_;
  for (const Object* o = parent_; o; o = o->parent_) p = "/" + o->name_ + p;
  return p;
}

void Object::PoseChanged() {
  // The flag stops endless recursion when the listener itself writes the pose. Only this object's
  // listener is told, not those of its children.
  if (poseListener_ && !notifyingPose_) {
    notifyingPose_ = true;
    poseListener_->OnPoseWritten();
    notifyingPose_ = false;
  }
}

void Object::SetLocalPosition(const Vec3& p) {
  localPos_ = p;
  PoseChanged();
}

void Object::SetLocalRotation(const Quat& q) {
  localRot_ = q.Normalized();
  PoseChanged();
}

// Every level asks its parent for rotation, scale and position again, so the cost grows with the
// square of the depth.
Vec3 Object::Position() const { return parent_ ? parent_->TransformPoint(localPos_) : localPos_; }

Quat Object::Rotation() const {
  return parent_ ? (parent_->Rotation() * localRot_).Normalized() : localRot_;
}

Vec3 Object::LossyScale() const {
  return parent_ ? Scale(parent_->LossyScale(), localScale_) : localScale_;
}

Vec3 Object::TransformPoint(const Vec3& local) const {
  // Scale, then rotate, then move. At (10, 0, 0) with a yaw of 90 and scale 2, local (0, 0, 1)
  // becomes (0, 0, 2), (2, 0, 0) and finally (12, 0, 0).
  Vec3 p = Rotation() * Scale(LossyScale(), local) + Vec3{};
  return p + Position();
}

Vec3 Object::InverseTransformPoint(const Vec3& world) const {
  Vec3 d = Rotation().Inverse() * (world - Position());
  Vec3 s = LossyScale();
  // An axis flattened by scale 0 cannot be recovered and reads as 0.
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {div(d.x, s.x), div(d.y, s.y), div(d.z, s.z)};
}

void Object::SetPosition(const Vec3& p) {
  localPos_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  PoseChanged();
}

void Object::SetRotation(const Quat& q) {
  // World is parent * local, so the parent's inverse goes on the left.
  localRot_ = parent_ ? (parent_->Rotation().Inverse() * q).Normalized() : q.Normalized();
  PoseChanged();
}

void Object::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  // Both parts are stored before the single notification, so the listener never sees a new
  // position with an old rotation.
  localPos_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  localRot_ = parent_ ? (parent_->Rotation().Inverse() * q).Normalized() : q.Normalized();
  PoseChanged();
}

void Object::LookAt(const Vec3& target, const Vec3& worldUp) {
  Vec3 d = target - Position();
  // A target closer than about 1e-6 gives no direction, so the rotation stays.
  if (d.SqrLength() < 1e-12f) return;
  SetRotation(Quat::LookRotation(d, worldUp));
}

// Component accessors live here: they only forward to the engine.
Engine& Component::Eng() const { return object_->Eng(); }
bool Component::IsActiveAndEnabled() const {
  return enabled_ && !dead_ && object_->ActiveInHierarchy();
}
// These all go through object_, which is still null in a component's constructor, so none may be
// called there.
Time& Component::GetTime() const { return Eng().GetTime(); }
Log& Component::GetLog() const { return Eng().GetLog(); }
Input& Component::GetInput() const { return Eng().GetInput(); }
Resources& Component::GetResources() const { return Eng().GetResources(); }
SceneManager& Component::GetScenes() const { return Eng().GetScenes(); }
PrefStore& Component::GetPrefs() const { return Eng().GetPrefs(); }
UrlOpener& Component::GetLinks() const { return Eng().GetLinks(); }
HttpClient& Component::GetWeb() const { return Eng().GetWeb(); }
AudioDevice& Component::GetAudio() const { return Eng().GetAudio(); }
ads::AdsSdk& Component::GetAds() const { return Eng().GetAds(); }
phys::PhysicsWorld& Component::GetPhysics() const { return Eng().GetPhysics(); }
const AppSettings& Component::GetSettings() const { return Eng().GetSettings(); }
Object* Component::FindWithTag(const std::string& tag) const { return Eng().FindWithTag(tag); }
std::vector<Object*> Component::FindObjectsWithTag(const std::string& tag) const {
  return Eng().FindObjectsWithTag(tag);
}
Object* Component::Find(const std::string& name) const { return Eng().Find(name); }
void Component::StartRoutine(Routine r) { Eng().StartRoutine(*object_, std::move(r)); }
void Component::Destroy(Object* o) const { Eng().Destroy(o); }
void Component::DontDestroyOnLoad(Object* o) const { Eng().DontDestroyOnLoad(o); }
Object* Component::Instantiate(const Object& original) const { return Eng().Instantiate(original); }
Object* Component::Instantiate(const Object& original, const Vec3& pos, const Quat& rot) const {
  return Eng().Instantiate(original, pos, rot);
}

}  // namespace zv
