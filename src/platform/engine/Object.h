#pragma once
// Scene objects and the components attached to them.
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace zv {

class Engine;
class Object;
struct PendingBuild;
class Scene;
class Collider;
struct Collision;
class RigidBody;
class Time;
class Log;
class Input;
class Resources;
class SceneManager;
class PrefStore;
class UrlOpener;
class HttpClient;
class AudioDevice;
struct AppSettings;
namespace ads {
class AdsSdk;
}
namespace phys {
class PhysicsWorld;
}

// A reference that knows whether its target is still alive.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(T* p);  // defined in Engine.h
  T* Get() const { return life_.expired() ? nullptr : ptr_; }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> life_;
};

class Component {
 public:
  virtual ~Component() = default;

  // The moments; override what the component needs.
  virtual void OnCreate() {}
  virtual void OnStart() {}
  virtual void OnFrame() {}
  virtual void OnPhysicsStep() {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnDestroy() {}
  // Not a moment: called on an object's pose listener when code writes its pose.
  virtual void OnPoseWritten() {}
  // Not a moment: lets platform components follow their enabled flag (a collider leaves the world).
  virtual void OnEnabledChanged() {}

  Object& Obj() const { return *object_; }
  Engine& Eng() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    OnEnabledChanged();
  }
  bool IsActiveAndEnabled() const;
  const std::string& TypeName() const { return *typeName_; }

  // Engine services.
  Time& GetTime() const;
  Log& GetLog() const;
  Input& GetInput() const;
  Resources& GetResources() const;
  SceneManager& GetScenes() const;
  PrefStore& GetPrefs() const;
  UrlOpener& GetLinks() const;
  HttpClient& GetWeb() const;
  AudioDevice& GetAudio() const;
  ads::AdsSdk& GetAds() const;
  phys::PhysicsWorld& GetPhysics() const;
  const AppSettings& GetSettings() const;

  // Lookups among the active objects of all loaded scenes.
  template <class T>
  T* FindObjectOfType() const;
  Object* FindWithTag(const std::string& tag) const;
  std::vector<Object*> FindObjectsWithTag(const std::string& tag) const;
  Object* Find(const std::string& name) const;

  // Routines run on this component's object and end with it.
  void StartRoutine(Routine r);
  void Destroy(Object* o) const;
  void DontDestroyOnLoad(Object* o) const;
  Object* Instantiate(const Object& original) const;
  Object* Instantiate(const Object& original, const Vec3& pos, const Quat& rot) const;

 protected:
  Component() = default;
  // A clone copies the component's values, never its place in the engine.
  Component(const Component& o) : enabled_(o.enabled_) {}
  Component& operator=(const Component&) = delete;

 private:
  friend class Engine;
  friend class Object;
  Object* object_ = nullptr;
  const std::string* typeName_ = nullptr;
  std::type_index type_ = typeid(Component);
  std::uint64_t typeSeq_ = 0;  // order among its type, for lookups by type
  size_t frameSlot_ = 0;       // place in the engine's frame list, once created
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool dead_ = false;
};

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object();

  const std::string& Name() const { return name_; }
  void SetName(const std::string& n);
  const std::string& Tag() const { return tag_; }
  void SetTag(const std::string& t);

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Object* Parent() const { return parent_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Object* Child(int i) const {
    return i >= 0 && i < ChildCount() ? children_[static_cast<size_t>(i)] : nullptr;
  }
  const std::vector<Object*>& Children() const { return children_; }
  // Moves this object under `parent` (nullptr: a root of its scene), as its last child.
  void SetParent(Object* parent, bool keepWorldPose = true);
  // Child by path "a/b/c" below this object.
  Object* FindChild(const std::string& path) const;
  std::string Path() const;

  // Transform.
  Vec3 LocalPosition() const { return localPos_; }
  Quat LocalRotation() const { return localRot_; }
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalPosition(const Vec3& p);
  void SetLocalRotation(const Quat& q);
  void SetLocalScale(const Vec3& s) { localScale_ = s; }
  Vec3 Position() const;
  Quat Rotation() const;
  Vec3 LossyScale() const;
  void SetPosition(const Vec3& p);
  void SetRotation(const Quat& q);
  void SetPositionAndRotation(const Vec3& p, const Quat& q);
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
  Vec3 Up() const { return Rotation() * Vec3::Up(); }
  Vec3 Right() const { return Rotation() * Vec3::Right(); }
  void LookAt(const Vec3& target, const Vec3& worldUp = Vec3::Up());

  // Components.
  template <class T>
  T* GetComponent() const {
    if (pending_) BuildPending();
    for (auto& c : components_)
      if (!c->dead_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // This object and its active descendants, depth first, this object first.
  template <class T>
  std::vector<T*> GetComponentsInChildren() const {
    std::vector<T*> out;
    CollectInChildren<T>(out, true);
    return out;
  }
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  const std::vector<std::unique_ptr<Component>>& Components() const {
    if (pending_) BuildPending();
    return components_;
  }

  Engine& Eng() const { return *engine_; }
  Scene* GetScene() const;
  bool IsAlive() const { return !dead_; }
  bool IsDestroyPending() const { return destroyPending_; }
  std::weak_ptr<void> Life() const { return life_; }
  std::uint64_t Id() const { return id_; }

  // The component told when code writes this object's pose (the rigid body, so that a moved
  // object moves its physics body too).
  Component* PoseListener() const { return poseListener_; }
  void SetPoseListener(Component* c) { poseListener_ = c; }

 private:
  friend class Engine;
  Object(Engine& engine, std::string name, std::uint64_t id);

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool isRoot) const {
    if (!isRoot && !activeInHierarchy_) return;
    if (pending_) BuildPending();
    for (auto& c : components_)
      if (!c->dead_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Object* ch : children_) ch->CollectInChildren<T>(out, false);
  }
  void PoseChanged();
  void RefreshActive(bool parentActive);
  // Makes and binds the components that scene data gave this object, which wait until it is
  // first active or first asked for them.
  void BuildPending() const;

  Engine* engine_;
  std::string name_;
  std::string tag_ = "Untagged";
  std::uint64_t id_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool dead_ = false;
  bool destroyPending_ = false;
  bool persistent_ = false;
  Object* parent_ = nullptr;
  Scene* scene_ = nullptr;  // roots only
  size_t slot_ = 0;         // place in the engine's object list
  // Order among objects of the same tag and of the same name, for lookups; stamped when the
  // tag or name is set, as a list appended to would order them.
  std::uint64_t tagSeq_ = 0, nameSeq_ = 0;
  std::unique_ptr<PendingBuild> pending_;
  std::vector<Object*> children_;
  Vec3 localPos_;
  Quat localRot_;
  Vec3 localScale_ = Vec3::One();
  std::vector<std::unique_ptr<Component>> components_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  Component* poseListener_ = nullptr;
  bool notifyingPose_ = false;
};

}  // namespace zv
