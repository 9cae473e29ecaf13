#pragma once
// One running game: its scenes, clock, input, physics world, audio device, preference store and
// ads SDK. Nothing global outlives it, so tests can build as many engines as they like.
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/adsdk/AdsSdk.h"
#include "platform/audio/AudioDevice.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/engine/Registry.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Time.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlOpener.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/prefs/PrefStore.h"

namespace zv {

// Service addresses are fixed in the build (CMake cache variables of the same names); these
// fallbacks only serve a build made without them.
#ifndef ZV_PRIVACY_POLICY_BASE
#define ZV_PRIVACY_POLICY_BASE "https://quillomark.com"
#endif
#ifndef ZV_STORE_LISTING_BASE
#define ZV_STORE_LISTING_BASE "https://play.google.com"
#endif
#ifndef ZV_GEO_LOOKUP_URL
#define ZV_GEO_LOOKUP_URL "https://geo.example.invalid/json"
#endif
#ifndef ZV_PROMOTION_SERVER
#define ZV_PROMOTION_SERVER "https://promo.example.invalid"
#endif

// Values the game reads that are settings rather than scene data.
struct AppSettings {
  std::string packageId = "com.quillomark.zarvolt";
  std::string privacyPolicyBase = ZV_PRIVACY_POLICY_BASE;
  // Base of the store's web listing pages; "/store/apps/details?id=" and the app follow it.
  std::string storeListingBase = ZV_STORE_LISTING_BASE;
  // Cross-promotion services: the IP-geolocation lookup (its last path piece names it in the
  // log) and the promotion server, under which "/cp/cp_manager.php" and "/cp/icons/" live. A
  // host under ".invalid" stands for a server not set: nothing is sent to it.
  std::string geoLookupUrl = ZV_GEO_LOOKUP_URL;
  std::string promotionServerBase = ZV_PROMOTION_SERVER;
};

// Every backend is given, either made or as a factory: the engine picks none itself. The game
// chooses its own in src/app; the tests' rig fills in the headless ones (tests/TestSupport.h).
struct EngineConfig {
  std::filesystem::path assetDir;
  std::unique_ptr<PrefStore> prefs;
  std::unique_ptr<AudioDevice> audio;
  std::unique_ptr<ads::AdsSdk> ads;
  std::unique_ptr<UrlOpener> links;
  std::unique_ptr<HttpClient> web;
  // Backends that write to the engine's log are made once the log exists.
  std::function<std::unique_ptr<PrefStore>(Log&)> makePrefs;
  std::function<std::unique_ptr<AudioDevice>(Log&)> makeAudio;
  std::function<std::unique_ptr<UrlOpener>(Log&)> makeLinks;
  std::function<std::unique_ptr<HttpClient>(Log&)> makeWeb;
  AppSettings settings;
  // Scenes read and parsed on a worker thread from the moment the engine starts, so the frame
  // that first loads one only builds it (the Game scene's 600 kB take about 4 ms to parse).
  // A load that comes before the worker is done waits for it; what a load does is unchanged.
  std::vector<std::string> prefetchScenes;
};

class Scene {
 public:
  const std::string& Name() const { return name_; }
  const std::vector<Object*>& Roots() const { return roots_; }
  bool Persistent() const { return persistent_; }

 private:
  friend class Engine;
  friend class Object;
  friend class SceneManager;
  std::string name_;
  std::vector<Object*> roots_;
  bool persistent_ = false;
};

// An asynchronous scene load: progress reaches 0.9 once the scene stands ready; with activation
// allowed it takes over at the end of a frame and then reports done.
class SceneLoad {
 public:
  float Progress() const { return progress_; }
  bool IsDone() const { return done_; }
  bool AllowSceneActivation() const { return allow_; }
  void SetAllowSceneActivation(bool a) { allow_ = a; }
  const std::string& SceneName() const { return name_; }

 private:
  friend class Engine;
  friend class SceneManager;
  std::string name_;
  float progress_ = 0;
  bool allow_ = true;
  bool done_ = false;
  bool prepared_ = false;
  std::shared_ptr<const Json> data_;
};

// An object entry as scene data gives it: the placement over the prefab it names (over the
// prefab that one names, ...), bottom first, read with the upper layers' values on top. Built
// objects point into the parsed data instead of copying it.
using EntryLayers = std::vector<const Json*>;

// The data an object's components are made from when it is first active or first asked for them.
struct BuildSource {
  std::shared_ptr<const Json> data;  // keeps the layers' text alive
  std::string file;                  // for messages
};
struct PendingBuild {
  EntryLayers entry;
  std::shared_ptr<const BuildSource> source;
  std::uint64_t firstTypeSeq = 0;  // the places its components take among their types
};

class SceneManager {
 public:
  explicit SceneManager(Engine& e) : engine_(e) {}
  // Replaces the active scene at the end of this frame.
  void LoadScene(const std::string& name);
  std::shared_ptr<SceneLoad> LoadSceneAsync(const std::string& name);
  const std::string& ActiveSceneName() const;

 private:
  Engine& engine_;
};

class Engine {
 public:
  // Throws std::invalid_argument when the config lacks a backend (a mistake in putting the
  // program together, not a condition to handle).
  Engine(const ComponentRegistry& registry, EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // A normal quit: the preference store reaches storage.
  void Shutdown();
  // One frame of `realDt` seconds of real time.
  void Frame(float realDt);
  void RunFrames(int n, float realDt = 1.0f / 60.0f) {
    for (int i = 0; i < n && fatal_.empty(); ++i) Frame(realDt);
  }
  // Loads a scene now (outside a frame), replacing the active one. False on bad scene data.
  bool LoadSceneNow(const std::string& name);
  // Starts reading and parsing a scene's file on a worker thread; the next load of it takes the
  // data from there (waiting if need be), errors included. Loads behave as without it.
  void PrefetchScene(const std::string& name);
  // Builds a scene from data, for tests; `name` is what ActiveSceneName reports.
  bool LoadSceneFromJson(const std::string& name, Json data, const std::string& file = "");

  Object* CreateObject(const std::string& name, Object* parent = nullptr);
  Object* Instantiate(const Object& original, Object* parent = nullptr);
  Object* Instantiate(const Object& original, const Vec3& pos, const Quat& rot);
  // A prefab built once as a template to clone from: active itself, but held under an inactive
  // holder that no scene shows. Scene data names it as "prefab:<name>".
  Object* PrefabTemplate(const std::string& name);
  const std::string& LastTemplateError() const { return lastTemplateError_; }
  // Places a prefab (assets/prefabs/<name>.json) in the active scene.
  Object* InstantiatePrefab(const std::string& name, Object* parent = nullptr);
  void Destroy(Object* o);           // at the end of this frame
  void DestroyImmediate(Object* o);  // now
  void DontDestroyOnLoad(Object* o);

  // Lookups see active objects only, and their indexes hold only those: the cost does not grow
  // with the inactive rest of a scene (the 21 courses not being played).
  template <class T>
  T* FindObjectOfType() const {
    auto it = byType_.find(typeid(T));
    if (it == byType_.end() || it->second.empty()) return nullptr;
    return static_cast<T*>(it->second.begin()->second);
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    auto it = byType_.find(typeid(T));
    if (it != byType_.end())
      for (auto& [seq, c] : it->second) out.push_back(static_cast<T*>(c));
    return out;
  }
  Object* FindWithTag(const std::string& tag) const;
  std::vector<Object*> FindObjectsWithTag(const std::string& tag) const;
  Object* Find(const std::string& name) const;

  void StartRoutine(Object& owner, Routine r);
  size_t RoutineCount() const { return routines_.size(); }

  // Per-engine storage for what the game keeps as statics (first-instance references, flags).
  // Keyed by an address unique to each T: type_info comparison by name lets two file-local
  // types of the same name (each in its own anonymous namespace) share a slot under clang.
  template <class T>
  T& Statics() {
    auto& p = statics_[StaticsKey<T>()];
    if (!p) p = std::shared_ptr<void>(new T(), [](void* x) { delete static_cast<T*>(x); });
    return *static_cast<T*>(p.get());
  }

  // Calls a bound operation (what a button does), by type and operation name.
  bool Invoke(Component& target, const std::string& op, const OpArg& arg);

  Time& GetTime() { return time_; }
  Log& GetLog() { return log_; }
  Input& GetInput() { return input_; }
  Resources& GetResources() { return resources_; }
  SceneManager& GetScenes() { return scenes_; }
  PrefStore& GetPrefs() { return *prefs_; }
  UrlOpener& GetLinks() { return *links_; }
  HttpClient& GetWeb() { return *web_; }
  AudioDevice& GetAudio() { return *audio_; }
  ads::AdsSdk& GetAds() { return *ads_; }
  phys::PhysicsWorld& GetPhysics() { return *physics_; }
  const AppSettings& GetSettings() const { return settings_; }
  const ComponentRegistry& Registry() const { return registry_; }

  Scene& ActiveScene() { return *activeScene_; }
  Scene& PersistentScene() { return persistentScene_; }
  // Every live object, in creation order (renderers and tests walk it).
  template <class F>
  void ForEachObject(F&& f) const {
    for (size_t i = 0; i < objects_.size(); ++i)
      if (Object* o = objects_[i].get(); o && !o->dead_) f(*o);
  }
  size_t ObjectCount() const;

  // Set when scene data fails to load; the app exits non-zero with it.
  const std::string& FatalError() const { return fatal_; }
  void RequestQuit() { quit_ = true; }
  bool QuitRequested() const { return quit_; }
  // Runs at the very end of each frame (the desktop renderer draws here).
  std::function<void(Engine&)> onEndOfFrame;

 private:
  friend class Object;
  friend class Component;
  friend class SceneManager;

  struct RoutineSlot {
    std::weak_ptr<void> owner;
    Routine routine;
    WaitRequest wait;
    double target = 0;
    std::int64_t frame = 0;
  };

  void Register(Component& c, std::uint64_t typeSeq = 0);
  void CreateComponents(Object& o);  // OnCreate for an object's components, then queue starts
  void OnActivated(Object& o);
  // Every change of an object's active-in-hierarchy state goes through here, for the indexes.
  void SetActiveInHierarchy(Object& o, bool active);
  void Index(Object& o);
  void Unindex(Object& o);
  void KillTree(Object& o);
  void KillRoots(Scene& scene);
  void RunStarts();
  void RunPhysicsSteps();
  void RunRoutines();
  void EndOfFrame();
  void ApplySceneChange();
  bool BuildScene(const std::string& name, std::shared_ptr<const Json> data,
                  const std::string& file);
  // An object whose components were made while building, to be bound once the tree stands.
  struct Built {
    Object* object;
    std::vector<EntryLayers> components;
  };
  bool BuildTree(const Json& entry, Object* parent, std::vector<Built>& built,
                 const std::shared_ptr<const BuildSource>& source, Object** root);
  bool BuildObject(EntryLayers entry, Object* parent, std::vector<Built>& built,
                   const std::shared_ptr<const BuildSource>& source, int depth, Object** made);
  bool ExpandPrefabs(EntryLayers& entry, std::string& error);
  std::shared_ptr<const Json> ReadPrefab(const std::string& name, std::string& error);
  void MakeComponents(Object& o, const std::vector<const TypeDesc*>& types,
                      std::uint64_t firstTypeSeq);
  bool BindComponents(Object& o, const std::vector<EntryLayers>& comps, const std::string& file);
  bool BindBuilt(std::vector<Built>& built, const std::string& file);
  void BuildPending(Object& o);
  Object* CloneTree(const Object& original, Object* parent, const Vec3* pos, const Quat* rot);
  std::shared_ptr<const Json> ReadSceneFile(const std::string& name, std::string* error);
  struct SceneFile {
    std::shared_ptr<const Json> data;  // null when it could not be read
    std::string error;
  };
  // Touches nothing but the file, so a worker thread may run it.
  static SceneFile ReadScene(const std::filesystem::path& file, const std::string& rel);
  std::filesystem::path SceneFilePath(const std::string& name) const;
  void ScheduleWait(RoutineSlot& slot);
  void Sweep();

  void Retag(Object& o, const std::string& tag);
  void Rename(Object& o, const std::string& name);

  const ComponentRegistry& registry_;
  Time time_;
  Log log_;
  Input input_;
  Resources resources_;
  SceneManager scenes_;
  AppSettings settings_;
  std::unique_ptr<PrefStore> prefs_;
  std::unique_ptr<AudioDevice> audio_;
  std::unique_ptr<ads::AdsSdk> ads_;
  std::unique_ptr<UrlOpener> links_;
  std::unique_ptr<HttpClient> web_;
  std::unique_ptr<phys::PhysicsWorld> physics_;

  // Objects in creation order and created components in order of creation; null where
  // destroyed, closed up once the holes are half the list, so a sweep visits only what died.
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<Component*> components_;
  size_t objectHoles_ = 0, componentHoles_ = 0;
  std::vector<Object*> died_;  // killed since the last sweep
  std::vector<Component*> startQueue_;
  // Active objects only, ordered by their stamps.
  std::unordered_map<std::type_index, std::map<std::uint64_t, Component*>> byType_;
  std::unordered_map<std::string, std::map<std::uint64_t, Object*>> byTag_;
  std::unordered_map<std::string, std::map<std::uint64_t, Object*>> byName_;
  std::uint64_t nextSeq_ = 1;
  std::vector<std::unique_ptr<RoutineSlot>> routines_;
  std::vector<Object*> pendingDestroy_;
  template <class T>
  static const void* StaticsKey() {
    static char key;  // written never; only its address is used
    return &key;
  }
  std::unordered_map<const void*, std::shared_ptr<void>> statics_;

  std::unique_ptr<Scene> activeScene_;
  Scene persistentScene_;
  std::string pendingPlainLoad_;
  std::shared_ptr<SceneLoad> pendingAsync_;
  std::vector<Object*>* buildingRoots_ = nullptr;
  bool deferCreate_ = false;
  bool buildEverything_ = false;  // templates are cloned whole, so nothing of them waits
  int pendingFailures_ = 0;
  std::unordered_map<std::string, std::shared_ptr<const Json>> sceneCache_;  // parsed once
  std::unordered_map<std::string, std::future<SceneFile>> scenePrefetch_;
  Object* templateHolder_ = nullptr;
  std::unordered_map<std::string, Object*> templates_;
  std::string lastTemplateError_;
  std::unordered_map<std::string, std::shared_ptr<const Json>> prefabCache_;

  double physicsAccumulator_ = 0;
  std::uint64_t nextId_ = 1;
  bool quit_ = false;
  std::string fatal_;
};

template <class T>
WeakRef<T>::WeakRef(T* p) : ptr_(p) {
  if (p) {
    if constexpr (std::is_base_of_v<Component, T>)
      life_ = p->Obj().Life();
    else
      life_ = p->Life();
  }
}

template <class T>
T* Component::FindObjectOfType() const {
  return Eng().template FindObjectOfType<T>();
}

template <class T, class... Args>
T* Object::AddComponent(Args&&... args) {
  if (pending_) BuildPending();  // after the components scene data gave it
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = c.get();
  raw->object_ = this;
  raw->type_ = typeid(T);
  components_.push_back(std::move(c));
  engine_->Register(*raw);
  return raw;
}

}  // namespace zv
