/*
 * Runs the game: it owns the objects, keeps lookup tables of the active ones, and drives
 * components, physics, routines and backends from Frame. Most changes are deferred: Destroy and
 * the scene loads only record a request, and EndOfFrame carries it out once the frame's callbacks
 * are over. Killing an object marks it dead and leaves a hole in the component list, while Sweep
 * frees the memory afterwards, so raw pointers and indices used within a frame stay valid.
 * Sequence numbers give each lookup table its order.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/physics/PhysicsBridge.h"
#include "platform/physics/PhysicsWorld.h"

namespace zv {

namespace {
const std::string kUnregistered = "?";
// Slack for rounding in summed frame times, so a wait or physics step that is due does not slip to
// the next frame.
constexpr double kTimeEpsilon = 1e-6;

template <class V, class P>
void EraseIf(V& v, P pred) {
  v.erase(std::remove_if(v.begin(), v.end(), pred), v.end());
}

// The scene file's name as messages and bindings give it.
std::string SceneRel(const std::string& name) { return "assets/scenes/" + name + ".json"; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Scene manager

void SceneManager::LoadScene(const std::string& name) { engine_.pendingPlainLoad_ = name; }

// Only records the request; ApplySceneChange does the work and reports through the returned
// object. A later request takes the place of one still pending.
std::shared_ptr<SceneLoad> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<SceneLoad>();
  op->name_ = name;
  engine_.pendingAsync_ = op;
  return op;
}

const std::string& SceneManager::ActiveSceneName() const { return engine_.activeScene_->name_; }

// ---------------------------------------------------------------------------------------------
// Engine

Engine::Engine(const ComponentRegistry& registry, EngineConfig config)
    : registry_(registry),
      resources_(config.assetDir),
      scenes_(*this),
      settings_(std::move(config.settings)),
      prefs_(std::move(config.prefs)),
      audio_(std::move(config.audio)),
      ads_(std::move(config.ads)),
      links_(std::move(config.links)),
      web_(std::move(config.web)),
      physics_(std::make_unique<phys::PhysicsWorld>()),
      activeScene_(std::make_unique<Scene>()) {
  // A backend handed over ready-made wins; its factory is called only when there is none, and gets
  // the engine's log.
  if (!prefs_ && config.makePrefs) prefs_ = config.makePrefs(log_);
  if (!audio_ && config.makeAudio) audio_ = config.makeAudio(log_);
  if (!links_ && config.makeLinks) links_ = config.makeLinks(log_);
  if (!web_ && config.makeWeb) web_ = config.makeWeb(log_);
  // The engine knows only the interfaces: whoever puts the program together picks the backends.
  const char* missing = !prefs_   ? "prefs"
                        : !audio_ ? "audio"
                        : !ads_   ? "ads"
                        : !links_ ? "links"
                        : !web_   ? "web"
                                  : nullptr;
  if (missing) throw std::invalid_argument(std::string("EngineConfig: no ") + missing + " backend");
  persistentScene_.name_ = "DontDestroyOnLoad";
  persistentScene_.persistent_ = true;
  for (const auto& name : config.prefetchScenes) PrefetchScene(name);
}

// Trees are killed while the engine's members still exist, because OnDestroy may call back into
// the engine. The memory goes last.
Engine::~Engine() {
  KillRoots(*activeScene_);
  KillRoots(persistentScene_);
  routines_.clear();
  objects_.clear();
}

void Engine::Shutdown() { prefs_->Flush(); }

size_t Engine::ObjectCount() const {
  return static_cast<size_t>(std::count_if(objects_.begin(), objects_.end(),
                                           [](const auto& o) { return o && !o->dead_; }));
}

Object* Engine::CreateObject(const std::string& name, Object* parent) {
  auto obj = std::unique_ptr<Object>(new Object(*this, name, nextId_++));
  Object* o = obj.get();
  // slot_ is the object's index in objects_, by which Sweep finds it; it must be renumbered
  // whenever the list is closed up.
  o->slot_ = objects_.size();
  o->tagSeq_ = nextSeq_++;
  o->nameSeq_ = nextSeq_++;
  objects_.push_back(std::move(obj));
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
  } else {
    o->scene_ = activeScene_.get();
    // While a scene is being built, new roots gather in the builder's list instead of joining the
    // active scene.
    if (buildingRoots_)
      buildingRoots_->push_back(o);
    else
      activeScene_->roots_.push_back(o);
  }
  SetActiveInHierarchy(*o, (parent ? parent->activeInHierarchy_ : true) && o->activeSelf_);
  return o;
}

void Engine::Register(Component& c, std::uint64_t typeSeq) {
  const TypeDesc* d = registry_.Find(c.type_);
  c.typeName_ = d ? &d->name : &kUnregistered;
  // A nonzero typeSeq keeps a place in the by-type order that was set aside earlier; zero takes
  // the next number.
  c.typeSeq_ = typeSeq ? typeSeq : nextSeq_++;
  if (c.object_->activeInHierarchy_ && !c.object_->dead_) byType_[c.type_][c.typeSeq_] = &c;
  if (!buildingRoots_ && !deferCreate_ && c.object_->activeInHierarchy_ && !c.created_) {
    c.created_ = true;
    // Only created components take part in the frame: scenes hold many objects that never
    // become active (the other levels and cars), and they should cost nothing each frame.
    c.frameSlot_ = components_.size();
    components_.push_back(&c);
    c.OnCreate();
    // OnCreate may have destroyed the component. It can still be read here, because memory is
    // freed only in Sweep.
    if (!c.dead_ && !c.startQueued_) {
      c.startQueued_ = true;
      startQueue_.push_back(&c);
    }
  }
}

void Engine::CreateComponents(Object& o) {
  // Walks by index and reads the size afresh each time, so components added by an OnCreate are met
  // too and a regrown vector does no harm.
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    if (c->dead_ || o.dead_) return;
    if (!c->created_) {
      c->created_ = true;
      c->frameSlot_ = components_.size();
      components_.push_back(c);
      c->OnCreate();
    }
    if (!c->dead_ && !c->started_ && !c->startQueued_) {
      c->startQueued_ = true;
      startQueue_.push_back(c);
    }
  }
}

void Engine::OnActivated(Object& o) {
  if (buildingRoots_ || deferCreate_)
    return;  // the scene builder creates everything once the tree is bound
  CreateComponents(o);
}

namespace {
template <class Map, class Key, class V>
void EraseFromBucket(Map& buckets, const Key& key, std::uint64_t seq, V*) {
  auto it = buckets.find(key);
  if (it == buckets.end()) return;
  it->second.erase(seq);
  if (it->second.empty()) buckets.erase(it);
}
}  // namespace

// Changes this one object and leaves its children alone; the caller must visit them. An unchanged
// state returns at once, so nothing is indexed twice.
void Engine::SetActiveInHierarchy(Object& o, bool active) {
  if (o.activeInHierarchy_ == active) return;
  o.activeInHierarchy_ = active;
  if (active) {
    // The first activation makes what scene data gave it, bound and ready for OnCreate.
    if (o.pending_) BuildPending(o);
    Index(o);
  } else {
    Unindex(o);
  }
}

// The tables hold only live objects active in the hierarchy. Sequence numbers outlast
// deactivation, so an object switched off and on again returns to its old place among its equals.
void Engine::Index(Object& o) {
  if (o.dead_) return;
  byTag_[o.tag_][o.tagSeq_] = &o;
  byName_[o.name_][o.nameSeq_] = &o;
  for (auto& c : o.components_)
    if (!c->dead_) byType_[c->type_][c->typeSeq_] = c.get();
}

// Looks entries up by the current tag and name, so it has to run before either changes; Retag and
// Rename keep the same order.
void Engine::Unindex(Object& o) {
  EraseFromBucket(byTag_, o.tag_, o.tagSeq_, &o);
  EraseFromBucket(byName_, o.name_, o.nameSeq_, &o);
  for (auto& c : o.components_) EraseFromBucket(byType_, c->type_, c->typeSeq_, c.get());
}

void Engine::Retag(Object& o, const std::string& tag) {
  bool indexed = o.activeInHierarchy_ && !o.dead_;
  if (indexed) EraseFromBucket(byTag_, o.tag_, o.tagSeq_, &o);
  o.tag_ = tag;
  o.tagSeq_ = nextSeq_++;  // last among its tag, as when appended to a list
  if (indexed) byTag_[o.tag_][o.tagSeq_] = &o;
}

void Engine::Rename(Object& o, const std::string& name) {
  bool indexed = o.activeInHierarchy_ && !o.dead_;
  if (indexed) EraseFromBucket(byName_, o.name_, o.nameSeq_, &o);
  o.name_ = name;
  o.nameSeq_ = nextSeq_++;
  if (indexed) byName_[o.name_][o.nameSeq_] = &o;
}

// Gives the active object that has held the tag longest, or null when no active object has it.
Object* Engine::FindWithTag(const std::string& tag) const {
  auto it = byTag_.find(tag);
  return it == byTag_.end() || it->second.empty() ? nullptr : it->second.begin()->second;
}

std::vector<Object*> Engine::FindObjectsWithTag(const std::string& tag) const {
  std::vector<Object*> out;
  auto it = byTag_.find(tag);
  if (it != byTag_.end())
    for (auto& [seq, o] : it->second) out.push_back(o);
  return out;
}

Object* Engine::Find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() || it->second.empty() ? nullptr : it->second.begin()->second;
}

// The object stays alive and findable until EndOfFrame. The flag keeps a second call in the same
// frame from queuing it again.
void Engine::Destroy(Object* o) {
  if (!o || o->dead_ || o->destroyPending_) return;
  o->destroyPending_ = true;
  pendingDestroy_.push_back(o);
}

void Engine::DestroyImmediate(Object* o) {
  if (!o || o->dead_) return;
  KillTree(*o);
}

void Engine::KillRoots(Scene& scene) {
  // The scene lets go of its roots first, so no root is searched for in the list it leaves.
  auto roots = std::move(scene.roots_);
  scene.roots_.clear();
  for (Object* o : roots) KillTree(*o);
}

void Engine::KillTree(Object& o) {
  if (o.dead_) return;
  auto detach = [&](std::vector<Object*>& list) {
    auto it = std::find(list.begin(), list.end(), &o);
    if (it != list.end()) list.erase(it);
  };
  // Detach first so that nothing walking the hierarchy meets a half-destroyed object.
  if (o.parent_) {
    detach(o.parent_->children_);
  } else if (o.scene_) {
    detach(o.scene_->roots_);
    if (buildingRoots_) detach(*buildingRoots_);
  }
  // The whole tree is listed before any callback runs, parents ahead of their children and the
  // last child first: A with children B and C gives A, C, B.
  std::vector<Object*> stack{&o};
  std::vector<Object*> order;
  while (!stack.empty()) {
    Object* cur = stack.back();
    stack.pop_back();
    order.push_back(cur);
    for (Object* c : cur->children_) stack.push_back(c);
  }
  for (Object* cur : order) {
    // Leaves the lookup tables before OnDestroy, so a search made from there no longer finds this
    // object.
    SetActiveInHierarchy(*cur, false);
    for (auto& c : cur->components_) {
      if (c->dead_) continue;
      // Components that were never created get no OnDestroy and have no slot to clear.
      if (c->created_) {
        c->OnDestroy();
        // The slot is emptied, not erased, because a loop over components_ may be running and
        // other components' frameSlot_ values must keep their meaning.
        components_[c->frameSlot_] = nullptr;
        ++componentHoles_;
      }
      c->dead_ = true;
    }
    cur->dead_ = true;
    // Ends the object's life for weak holders: its routines see an expired owner and are not
    // resumed again.
    cur->life_.reset();
    cur->pending_.reset();
    died_.push_back(cur);
  }
}

// Climbs to the root first, as only roots sit in a scene's list; calling this on a child therefore
// keeps its whole tree.
void Engine::DontDestroyOnLoad(Object* o) {
  if (!o || o->dead_) return;
  while (o->parent_) o = o->parent_;
  if (o->scene_ == &persistentScene_) return;
  if (o->scene_) EraseIf(o->scene_->roots_, [&](Object* x) { return x == o; });
  if (buildingRoots_) EraseIf(*buildingRoots_, [&](Object* x) { return x == o; });
  o->scene_ = &persistentScene_;
  o->persistent_ = true;
  persistentScene_.roots_.push_back(o);
}

void Engine::StartRoutine(Object& owner, Routine r) {
  if (owner.dead_ || !r.Valid()) return;
  auto slot = std::make_unique<RoutineSlot>();
  slot->owner = owner.life_;
  slot->routine = std::move(r);
  // The routine runs up to its first wait right here, inside the caller. One that finishes without
  // waiting never takes a slot.
  slot->wait = slot->routine.Resume();
  if (slot->routine.Done()) return;
  ScheduleWait(*slot);
  routines_.push_back(std::move(slot));
}

// Game seconds follow timeScale_ and real seconds do not: at time scale 0 a game wait stands still
// while a real one still ends.
void Engine::ScheduleWait(RoutineSlot& slot) {
  slot.frame = time_.frameCount_;
  switch (slot.wait.kind) {
    case WaitKind::GameSeconds:
      slot.target = time_.gameTime_ + slot.wait.seconds;
      break;
    case WaitKind::RealSeconds:
      slot.target = time_.realTime_ + slot.wait.seconds;
      break;
    default:
      slot.target = 0;
  }
}

void Engine::RunRoutines() {
  // The count is fixed up front, so routines started during this pass are first looked at in the
  // next frame. Nothing is erased until the loop is over, which keeps the indices valid.
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineSlot* s = routines_[i].get();
    if (s->owner.expired() || s->routine.Done()) continue;
    if (time_.frameCount_ <= s->frame) continue;  // no wait ends in the frame it began
    bool ready = false;
    switch (s->wait.kind) {
      case WaitKind::GameSeconds:
        ready = time_.gameTime_ + kTimeEpsilon >= s->target;
        break;
      case WaitKind::RealSeconds:
        ready = time_.realTime_ + kTimeEpsilon >= s->target;
        break;
      case WaitKind::Until:
        ready = !s->wait.until || s->wait.until();
        break;
      default:
        ready = true;
    }
    if (!ready) continue;
    s->wait = s->routine.Resume();
    s = routines_[i].get();  // the routine may have started others
    if (!s->routine.Done()) ScheduleWait(*s);
  }
  EraseIf(routines_, [](const auto& s) { return s->owner.expired() || s->routine.Done(); });
}

void Engine::RunStarts() {
  // An OnStart may queue further components, so batches are taken until the queue is empty; those
  // newcomers also start before this frame's physics and OnFrame.
  while (!startQueue_.empty()) {
    auto batch = std::move(startQueue_);
    startQueue_.clear();
    for (Component* c : batch) {
      c->startQueued_ = false;
      // An inactive or disabled component is dropped from the queue unstarted. With startQueued_
      // cleared, CreateComponents can queue it again on a later activation.
      if (c->dead_ || c->started_ || !c->object_->activeInHierarchy_ || !c->enabled_) continue;
      c->started_ = true;
      c->OnStart();
    }
  }
}

void Engine::RunPhysicsSteps() {
  // Time left over carries into the next frame: a frame worth two and a half steps runs two and
  // keeps half a step. A short frame may run none.
  physicsAccumulator_ += time_.deltaTime_;
  while (physicsAccumulator_ + kTimeEpsilon >= Time::kFixedStep) {
    physicsAccumulator_ -= Time::kFixedStep;
    time_.inPhysicsStep_ = true;
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = components_[i];
      if (c && !c->dead_ && c->started_ && c->enabled_ && c->object_->activeInHierarchy_)
        c->OnPhysicsStep();
    }
    phys::PrePhysicsStep(*this);
    physics_->Step(Time::kFixedStep);
    phys::PostPhysicsStep(*this);
    time_.inPhysicsStep_ = false;
  }
}

void Engine::Frame(float realDt) {
  // Once a scene load has failed, fatal_ is set and each further call does nothing.
  if (!fatal_.empty()) return;
  ++time_.frameCount_;
  log_.SetFrame(time_.frameCount_);
  time_.unscaledDeltaTime_ = realDt;
  time_.realTime_ += realDt;
  time_.deltaTime_ = realDt * time_.timeScale_;
  time_.gameTime_ += time_.deltaTime_;

  input_.BeginFrame();
  RunStarts();
  RunPhysicsSteps();

  // Components created by these callbacks lie beyond n, and they are not started until the next
  // frame's RunStarts anyway.
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && !c->dead_ && c->started_ && c->enabled_ && c->object_->activeInHierarchy_)
      c->OnFrame();
  }

  web_->Poll();
  RunRoutines();
  ads_->Poll();
  audio_->Update(realDt);

  EndOfFrame();
  if (onEndOfFrame) onEndOfFrame(*this);
}

void Engine::EndOfFrame() {
  // The list is moved out first, so a Destroy called from an OnDestroy lands in a fresh list and
  // waits for the next frame's end.
  auto pending = std::move(pendingDestroy_);
  pendingDestroy_.clear();
  for (Object* o : pending)
    if (!o->dead_) KillTree(*o);
  ApplySceneChange();
  // Runs after the scene change, so objects killed by it are freed in the same frame.
  Sweep();
}

void Engine::Sweep() {
  if (died_.empty()) return;
  // The start queue and routines hold only this frame's newcomers and the few running routines.
  EraseIf(startQueue_, [](Component* c) { return c->dead_; });
  EraseIf(routines_, [](const auto& s) { return s->owner.expired(); });
  auto died = std::move(died_);
  died_.clear();
  // The queue and routines above have already let go of the dead, so nothing there points at the
  // memory released here.
  for (Object* o : died) {
    objects_[o->slot_].reset();
    ++objectHoles_;
  }
  // Closing up costs the list's length, so it waits until half of it is holes: each death pays
  // for itself, and the lists never grow past twice what lives.
  if (objectHoles_ * 2 > objects_.size()) {
    EraseIf(objects_, [](const auto& o) { return !o; });
    for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->slot_ = i;
    objectHoles_ = 0;
  }
  if (componentHoles_ * 2 > components_.size()) {
    EraseIf(components_, [](Component* c) { return !c; });
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->frameSlot_ = i;
    componentHoles_ = 0;
  }
}

void Engine::ApplySceneChange() {
  // A plain load goes first and returns, leaving any async load pending for a later frame.
  if (!pendingPlainLoad_.empty()) {
    std::string name = std::move(pendingPlainLoad_);
    pendingPlainLoad_.clear();
    LoadSceneNow(name);
    return;
  }
  if (!pendingAsync_) return;
  auto op = pendingAsync_;
  if (!op->prepared_) {
    // The "background" part of the load: read and parse the scene while the old one plays on.
    std::string error;
    op->data_ = ReadSceneFile(op->name_, &error);
    if (!op->data_) {
      fatal_ = error;
      log_.Error(error);
      pendingAsync_.reset();
      return;
    }
    op->prepared_ = true;
    op->progress_ = 0.9f;
    return;
  }
  // The load waits at 0.9 with its data ready, and the current scene plays on until activation is
  // allowed.
  if (!op->allow_) return;
  // Cleared before building, so that a load requested while the scene is being built is not wiped
  // out afterwards.
  pendingAsync_.reset();
  auto data = std::move(op->data_);
  op->data_.reset();
  if (BuildScene(op->name_, std::move(data), SceneRel(op->name_))) {
    op->progress_ = 1.0f;
    op->done_ = true;
  }
}

// Scene names are plain names, checked (by SceneFilePath) before any open.
Engine::SceneFile Engine::ReadScene(const std::filesystem::path& file, const std::string& rel) {
  // PrefetchScene runs this on a worker thread, so it works from its arguments alone and hands
  // failures back as text instead of logging them.
  if (file.empty()) return {nullptr, "Scene \"" + rel + "\": not a scene name"};
  std::ifstream in(file);
  if (!in) return {nullptr, "Scene \"" + rel + "\": no such scene"};
  std::stringstream ss;
  ss << in.rdbuf();
  // The last argument turns parse exceptions off; bad text comes back as a discarded value, tested
  // next.
  auto j = std::make_shared<const Json>(Json::parse(ss.str(), nullptr, false));
  if (j->is_discarded()) return {nullptr, "Scene \"" + rel + "\": not valid JSON"};
  return {std::move(j), {}};
}

// A name containing '/' gives an empty path, which ReadScene reports as not being a scene name.
std::filesystem::path Engine::SceneFilePath(const std::string& name) const {
  return name.find('/') == std::string::npos ? resources_.DataFile("scenes", name)
                                             : std::filesystem::path();
}

// The path is worked out here on the calling thread, and the worker gets its own copies. Only
// ReadSceneFile moves the result into the cache, so sceneCache_ needs no lock.
void Engine::PrefetchScene(const std::string& name) {
  if (sceneCache_.count(name) || scenePrefetch_.count(name)) return;
  scenePrefetch_.emplace(
      name, std::async(std::launch::async, ReadScene, SceneFilePath(name), SceneRel(name)));
}

std::shared_ptr<const Json> Engine::ReadSceneFile(const std::string& name, std::string* error) {
  // Parsed once per run: a level restart builds from the same data.
  if (auto it = sceneCache_.find(name); it != sceneCache_.end()) return it->second;
  SceneFile read;
  if (auto it = scenePrefetch_.find(name); it != scenePrefetch_.end()) {
    read = it->second.get();  // waits only if the worker is still parsing
    // A future gives its result once, so the entry is removed whether the read succeeded or not.
    scenePrefetch_.erase(it);
  } else {
    read = ReadScene(SceneFilePath(name), SceneRel(name));
  }
  // A failure is not kept: the next load looks at the file again.
  if (!read.data) {
    *error = read.error;
    return nullptr;
  }
  // The cache and the scene builder share one const copy of the data.
  sceneCache_[name] = read.data;
  return read.data;
}

// Builds at once, without waiting for the frame's end. A file that cannot be read sets fatal_,
// which stops Frame.
bool Engine::LoadSceneNow(const std::string& name) {
  std::string error;
  auto data = ReadSceneFile(name, &error);
  if (!data) {
    fatal_ = error;
    log_.Error(error);
    return false;
  }
  return BuildScene(name, std::move(data), SceneRel(name));
}

// Bypasses the scene cache in both directions; without a file name, the scene's own name is passed
// in its place.
bool Engine::LoadSceneFromJson(const std::string& name, Json data, const std::string& file) {
  return BuildScene(name, std::make_shared<const Json>(std::move(data)),
                    file.empty() ? name : file);
}

// False means nothing was called: the type is not registered, it has no such operation, or the
// argument is of another kind than the operation takes.
bool Engine::Invoke(Component& target, const std::string& op, const OpArg& arg) {
  const TypeDesc* d = registry_.Find(target.type_);
  const OpDesc* o = d ? d->FindOp(op) : nullptr;
  if (!o || o->arg != arg.kind) return false;
  o->invoke(target, arg);
  return true;
}

}  // namespace zv
