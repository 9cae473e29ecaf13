// Building scenes from data files, placing prefabs and cloning objects.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "platform/engine/Engine.h"

namespace zv {

namespace {
// Objects nest at most this deep (children of children ...), and a prefab names prefabs at most
// this deep.
constexpr int kMaxDepth = 64;
// A value in an entry (a field of the object or of a component) nests at most this many lists
// and records deep. Nothing the game reads comes near it; without it a hostile file could be made
// to nest tens of thousands deep, and the code walking such a value would run off the stack.
constexpr int kMaxValueNesting = 16;

std::string Where(const std::string& file, const std::string& objectPath) {
  return "Scene \"" + file + "\": object \"" + objectPath + "\"";
}

bool ReadVec3(const Json& j, Vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (auto& e : j)
    if (!e.is_number()) return false;
  out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  return true;
}

// How many lists and records deep `j` nests, walked without recursion; stops once past `limit`.
int Nesting(const Json& j, int limit) {
  if (!j.is_structured()) return 0;
  // Most values are flat lists ([x, y, z]) or records of plain values: no walk needed.
  if (std::none_of(j.begin(), j.end(), [](const Json& e) { return e.is_structured(); })) return 1;
  int worst = 0;
  std::vector<std::pair<const Json*, int>> stack{{&j, 1}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    worst = std::max(worst, depth);
    if (worst > limit) return worst;
    for (auto& e : *v)
      if (e.is_structured()) stack.push_back({&e, depth + 1});
  }
  return worst;
}

const std::string* TextAt(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The value the uppermost layer gives `key`, or null.
const Json* Top(const EntryLayers& layers, const char* key) {
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    auto f = (*it)->find(key);
    if (f != (*it)->end()) return &*f;
  }
  return nullptr;
}

std::string TopName(const EntryLayers& layers) {
  const Json* n = Top(layers, "name");
  return n && n->is_string() ? n->get<std::string>() : std::string();
}

// A list of entries (children, components) read through the layers. An upper layer's list
// adds to the one below: a child merges into the first child below of its name (unless it places
// a prefab of its own), a component into the first one below of its type not yet taken by this
// layer; the rest join the end. A layer whose value is not a list replaces what is below.
struct LayeredList {
  const Json* notAList = nullptr;  // set when the value that stands is not a list
  bool present = false;
  std::vector<EntryLayers> items;
};

template <class Matches>
LayeredList ReadList(const EntryLayers& layers, const char* key, Matches matches) {
  LayeredList out;
  for (const Json* layer : layers) {
    auto f = layer->find(key);
    if (f == layer->end()) continue;
    const Json& v = *f;
    if (!v.is_array() || !out.present || out.notAList) {
      out = {};
      out.present = true;
      if (!v.is_array()) {
        out.notAList = &v;
        continue;
      }
      for (auto& e : v) out.items.push_back({&e});
      continue;
    }
    size_t below = out.items.size();
    std::vector<bool> taken(below, false);
    for (auto& e : v) {
      bool merged = false;
      for (size_t i = 0; i < below && !merged; ++i)
        if (!taken[i] && matches(out.items[i], e)) {
          out.items[i].push_back(&e);
          taken[i] = merged = true;
        }
      if (!merged) out.items.push_back({&e});
    }
  }
  return out;
}

LayeredList Children(const EntryLayers& layers) {
  return ReadList(layers, "children", [](const EntryLayers& below, const Json& e) {
    if (!e.is_object() || !e.contains("name") || e.contains("prefab")) return false;
    if (!below.front()->is_object()) return false;
    const std::string* name = TextAt(e, "name");
    return name && TopName(below) == *name;
  });
}

LayeredList Components(const EntryLayers& layers) {
  return ReadList(layers, "components", [](const EntryLayers& below, const Json& e) {
    if (!e.is_object() || !below.front()->is_object()) return false;
    const Json* t = Top(below, "type");
    const std::string* mine = TextAt(e, "type");
    std::string a = t && t->is_string() ? t->get<std::string>() : "";
    return a == (mine ? *mine : std::string());
  });
}

// Calls f(key, value) for a component's fields through its layers, in key order, with the
// uppermost value for each key; stops at the first false.
template <class F>
bool ForEachField(const EntryLayers& layers, F&& f) {
  if (layers.size() == 1) {
    for (auto it = layers[0]->begin(); it != layers[0]->end(); ++it)
      if (!f(it.key(), *it)) return false;
    return true;
  }
  std::map<std::string_view, std::pair<const std::string*, const Json*>> merged;
  for (const Json* layer : layers)
    for (auto it = layer->begin(); it != layer->end(); ++it) merged[it.key()] = {&it.key(), &*it};
  for (auto& [k, v] : merged)
    if (!f(*v.first, *v.second)) return false;
  return true;
}

// An object entry's own fields through its layers, read in one pass: the uppermost value of
// each, and the first unknown key in key order.
struct ObjectFields {
  const Json *name = nullptr, *tag = nullptr, *active = nullptr;
  const Json *position = nullptr, *rotation = nullptr, *scale = nullptr;
  const std::string* unknown = nullptr;
};

ObjectFields ReadObjectFields(const EntryLayers& layers) {
  ObjectFields f;
  for (const Json* layer : layers)
    for (auto it = layer->begin(); it != layer->end(); ++it) {
      const std::string& k = it.key();
      const Json* v = &*it;
      bool known = true;
      switch (k.size()) {
        case 3:
          known = k == "tag" && (f.tag = v);
          break;
        case 4:
          known = k == "name" && (f.name = v);
          break;
        case 5:
          known = k == "scale" && (f.scale = v);
          break;
        case 6:
          known = (k == "active" && (f.active = v)) || k == "prefab";
          break;
        case 8:
          known = (k == "position" && (f.position = v)) || (k == "rotation" && (f.rotation = v)) ||
                  k == "children";
          break;
        case 10:
          known = k == "components";
          break;
        default:
          known = false;
      }
      if (!known && (!f.unknown || k < *f.unknown)) f.unknown = &k;
    }
  return f;
}
}  // namespace

Resources& BindContext::GetResources() { return engine.GetResources(); }

Object* BindContext::ResolveObject(const std::string& path) {
  if (path.empty()) return nullptr;
  if (path.rfind("prefab:", 0) == 0) {
    Object* t = engine.PrefabTemplate(path.substr(7));
    if (!t) Fail("no prefab \"" + path.substr(7) + "\": " + engine.LastTemplateError());
    return t;
  }
  if (path.front() != '/') return self ? self->FindChild(path) : nullptr;
  std::string rest = path.substr(1);
  size_t slash = rest.find('/');
  std::string first = rest.substr(0, slash);
  std::vector<Object*> candidates;
  if (roots) candidates = *roots;
  for (Object* r : engine.ActiveScene().Roots()) candidates.push_back(r);
  for (Object* r : engine.PersistentScene().Roots()) candidates.push_back(r);
  for (Object* r : candidates)
    if (r->IsAlive() && r->Name() == first)
      return slash == std::string::npos ? r : r->FindChild(rest.substr(slash + 1));
  return nullptr;
}

std::shared_ptr<const Json> Engine::ReadPrefab(const std::string& name, std::string& error) {
  auto& cached = prefabCache_[name];
  if (cached) return cached;
  auto path = resources_.DataFile("prefabs", name);
  if (path.empty()) {
    prefabCache_.erase(name);
    error = "prefab \"" + name + "\": not a name inside the prefab folder";
    return nullptr;
  }
  std::ifstream in(path);
  if (!in) {
    prefabCache_.erase(name);
    error = "prefab \"" + name + "\": no such prefab";
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = std::make_shared<const Json>(Json::parse(ss.str(), nullptr, false));
  if (j->is_discarded() || !j->is_object()) {
    prefabCache_.erase(name);
    error = "prefab \"" + name + "\": not a valid object entry";
    return nullptr;
  }
  cached = j;
  return cached;
}

// Puts the prefab an entry places under it, and the prefab that one places, and so on.
bool Engine::ExpandPrefabs(EntryLayers& entry, std::string& error) {
  for (int depth = 0;; ++depth) {
    const Json& bottom = *entry.front();
    auto p = bottom.find("prefab");
    if (p == bottom.end()) return true;
    if (depth > kMaxDepth || !p->is_string()) {
      error = "prefab: expected a prefab name";
      return false;
    }
    auto prefab = ReadPrefab(p->get<std::string>(), error);
    if (!prefab) return false;
    entry.insert(entry.begin(), prefab.get());  // the cache keeps it for the engine's life
  }
}

bool Engine::BuildTree(const Json& entry, Object* parent, std::vector<Built>& built,
                       const std::shared_ptr<const BuildSource>& source, Object** root) {
  return BuildObject({&entry}, parent, built, source, 0, root);
}

bool Engine::BuildObject(EntryLayers entry, Object* parent, std::vector<Built>& built,
                         const std::shared_ptr<const BuildSource>& source, int depth,
                         Object** made) {
  const std::string& file = source->file;
  // Paths are for messages only, so they are made only when one is written.
  auto parentPath = [&] { return parent ? parent->Path() : std::string(); };
  if (!entry.front()->is_object()) {
    fatal_ =
        "Scene \"" + file + "\": object under \"" + parentPath() + "\": expected an object entry";
    return false;
  }
  std::string error;
  if (!ExpandPrefabs(entry, error)) {
    const std::string* placed = TextAt(*entry.back(), "name");
    fatal_ = Where(file, parentPath() + "/" + (placed ? *placed : "?")) + ": " + error;
    return false;
  }
  ObjectFields fields = ReadObjectFields(entry);
  const std::string* name = fields.name && fields.name->is_string()
                                ? fields.name->get_ptr<const std::string*>()
                                : nullptr;
  auto fail = [&](const std::string& field, const std::string& why) {
    fatal_ = Where(file, parentPath() + "/" + (name ? *name : std::string())) + ": field \"" +
             field + "\": " + why;
    return false;
  };
  if (!name || name->empty()) return fail("name", "expected a name");
  if (depth > kMaxDepth) return fail("children", "nested too deep");
  if (fields.unknown) return fail(*fields.unknown, "not an object field");
  auto tooDeep = [](const Json& v) { return Nesting(v, kMaxValueNesting) > kMaxValueNesting; };
  auto deepText = [] {
    return "nested deeper than " + std::to_string(kMaxValueNesting) + " levels";
  };
  for (auto [key, v] : {std::pair{"tag", fields.tag},
                        {"active", fields.active},
                        {"position", fields.position},
                        {"rotation", fields.rotation},
                        {"scale", fields.scale}})
    if (v && tooDeep(*v)) return fail(key, deepText());

  // Components are checked against the registry now, whether they are made now or later.
  LayeredList comps = Components(entry);
  if (comps.notAList) return fail("components", "expected a list");
  std::vector<const TypeDesc*> types;
  types.reserve(comps.items.size());
  for (auto& comp : comps.items) {
    const std::string* type = TextAt(*comp.front(), "type");
    if (!type) return fail("components", "each component needs a \"type\"");
    const TypeDesc* d = registry_.Find(*type);
    if (!d || !d->make) {
      fatal_ = Where(file, parentPath() + "/" + *name) + ": component \"" + *type +
               "\": unknown component";
      return false;
    }
    types.push_back(d);
    bool ok = ForEachField(comp, [&](const std::string& key, const Json& value) {
      if (key == "type") return true;
      if (tooDeep(value)) return fail(key, deepText());
      if (key == "enabled") return value.is_boolean() || fail(key, "expected true or false");
      return d->FindField(key) || fail(key, "not a field of " + d->name);
    });
    if (!ok) return false;
  }

  Object* o = CreateObject(*name, parent);
  if (made) *made = o;
  if (fields.tag) {
    if (!fields.tag->is_string()) return fail("tag", "expected a text");
    o->SetTag(*fields.tag->get_ptr<const std::string*>());
  }
  if (fields.active) {
    if (!fields.active->is_boolean()) return fail("active", "expected true or false");
    o->activeSelf_ = fields.active->get<bool>();
    SetActiveInHierarchy(*o, (parent ? parent->activeInHierarchy_ : true) && o->activeSelf_);
  }
  Vec3 v;
  if (fields.position) {
    if (!ReadVec3(*fields.position, v)) return fail("position", "expected [x, y, z]");
    o->localPos_ = v;
  }
  if (fields.rotation) {
    if (!ReadVec3(*fields.rotation, v)) return fail("rotation", "expected Euler angles [x, y, z]");
    o->localRot_ = Quat::Euler(v);
  }
  if (fields.scale) {
    if (!ReadVec3(*fields.scale, v)) return fail("scale", "expected [x, y, z]");
    o->localScale_ = v;
  }
  // What is inactive waits: most of a scene (the other courses and cars) never becomes active
  // in a run, and its components are made only when it does or when something asks for them.
  if (o->activeInHierarchy_ || buildEverything_) {
    MakeComponents(*o, types, 0);
    built.push_back({o, std::move(comps.items)});
  } else if (!comps.items.empty()) {
    auto pending = std::make_unique<PendingBuild>();
    pending->entry = entry;
    pending->source = source;
    pending->firstTypeSeq = nextSeq_;
    nextSeq_ += comps.items.size();
    o->pending_ = std::move(pending);
  }

  LayeredList children = Children(entry);
  if (children.notAList) return fail("children", "expected a list");
  for (auto& child : children.items)
    if (!BuildObject(std::move(child), o, built, source, depth + 1, nullptr)) return false;
  return true;
}

void Engine::MakeComponents(Object& o, const std::vector<const TypeDesc*>& types,
                            std::uint64_t firstTypeSeq) {
  for (size_t i = 0; i < types.size(); ++i) {
    auto c = types[i]->make();
    c->object_ = &o;
    c->type_ = types[i]->type;
    Component* raw = c.get();
    o.components_.push_back(std::move(c));
    Register(*raw, firstTypeSeq ? firstTypeSeq + i : 0);
  }
}

bool Engine::BindComponents(Object& o, const std::vector<EntryLayers>& comps,
                            const std::string& file) {
  for (size_t index = 0; index < comps.size(); ++index) {
    // Components were added in entry order, so the n-th entry is the n-th component.
    Component* c = o.components_[index].get();
    const TypeDesc* d = registry_.Find(c->type_);
    BindContext ctx{*this, registry_, &o, buildingRoots_, {}};
    bool ok = ForEachField(comps[index], [&](const std::string& key, const Json& value) {
      if (key == "type") return true;
      if (key == "enabled") {
        c->enabled_ = value.get<bool>();
        return true;
      }
      if (d->FindField(key)->bind(*c, value, ctx)) return true;
      fatal_ = Where(file, o.Path()) + ": field \"" + key + "\": " + ctx.error;
      return false;
    });
    if (!ok) return false;
  }
  return true;
}

bool Engine::BindBuilt(std::vector<Built>& built, const std::string& file) {
  int failures = pendingFailures_;  // a waiting object a field asked for may fail to bind
  for (auto& b : built)
    if (!BindComponents(*b.object, b.components, file) || pendingFailures_ != failures)
      return false;
  return true;
}

void Engine::BuildPending(Object& o) {
  if (!o.pending_ || o.dead_) return;
  // Taken first: a field bound below may ask this object again and must find its components.
  auto pending = std::move(o.pending_);
  bool savedDefer = deferCreate_;
  deferCreate_ = true;  // made here, created (OnCreate) by whoever activates the object
  // The entry was checked when the object was built: every component's type is known.
  std::vector<EntryLayers> comps = Components(pending->entry).items;
  std::vector<const TypeDesc*> types;
  for (auto& comp : comps) types.push_back(registry_.Find(*TextAt(*comp.front(), "type")));
  MakeComponents(o, types, pending->firstTypeSeq);
  bool ok = BindComponents(o, comps, pending->source->file);
  deferCreate_ = savedDefer;
  if (ok) return;
  // Inside a build the build fails and says so; later (a first activation) the run stops.
  ++pendingFailures_;
  if (!buildingRoots_) log_.Error(fatal_);
}

bool Engine::BuildScene(const std::string& name, std::shared_ptr<const Json> data,
                        const std::string& file) {
  // The old scene goes first, with its routines.
  KillRoots(*activeScene_);
  Sweep();
  activeScene_ = std::make_unique<Scene>();
  activeScene_->name_ = name;

  auto source = std::make_shared<BuildSource>(BuildSource{data, file});
  std::vector<Object*> roots;
  std::vector<Built> built;
  buildingRoots_ = &roots;
  bool ok = true;
  if (!data->is_object() || !data->contains("objects") || !(*data)["objects"].is_array()) {
    fatal_ = "Scene \"" + file + "\": expected {\"objects\": [...]}";
    ok = false;
  }
  if (ok)
    for (auto& entry : (*data)["objects"])
      if (!BuildTree(entry, nullptr, built, source, nullptr)) {
        ok = false;
        break;
      }
  if (ok) ok = BindBuilt(built, file);
  buildingRoots_ = nullptr;
  if (!ok) {
    log_.Error(fatal_);
    for (Object* o : roots) KillTree(*o);
    Sweep();
    return false;
  }
  activeScene_->roots_ = roots;
  for (auto& b : built)
    if (b.object->IsAlive() && b.object->ActiveInHierarchy()) CreateComponents(*b.object);
  return true;
}

namespace {
std::shared_ptr<const BuildSource> PrefabPlacement(const std::string& name) {
  auto placement = std::make_shared<const Json>(Json{{"prefab", name}, {"name", name}});
  return std::make_shared<BuildSource>(BuildSource{placement, "assets/prefabs/" + name + ".json"});
}
}  // namespace

Object* Engine::InstantiatePrefab(const std::string& name, Object* parent) {
  std::vector<Object*> roots;
  std::vector<Built> built;
  auto* saved = buildingRoots_;
  buildingRoots_ = &roots;
  auto source = PrefabPlacement(name);
  Object* root = nullptr;
  bool ok =
      BuildTree(*source->data, parent, built, source, &root) && BindBuilt(built, source->file);
  buildingRoots_ = saved;
  if (!ok) {
    log_.Error(fatal_);
    if (root) KillTree(*root);
    return nullptr;
  }
  for (Object* r : roots) activeScene_->roots_.push_back(r);
  for (auto& b : built)
    if (b.object->IsAlive() && b.object->ActiveInHierarchy()) CreateComponents(*b.object);
  return root;
}

Object* Engine::PrefabTemplate(const std::string& name) {
  auto it = templates_.find(name);
  if (it != templates_.end() && it->second->IsAlive()) return it->second;
  if (!templateHolder_ || !templateHolder_->IsAlive()) {
    auto* saved = buildingRoots_;
    buildingRoots_ = nullptr;
    templateHolder_ = CreateObject("Templates");
    buildingRoots_ = saved;
    templateHolder_->activeSelf_ = false;
    SetActiveInHierarchy(*templateHolder_, false);
    DontDestroyOnLoad(templateHolder_);
  }
  std::vector<Built> built;
  auto source = PrefabPlacement(name);
  std::string savedFatal = fatal_;
  auto* savedRoots = buildingRoots_;
  std::vector<Object*> none;
  buildingRoots_ = &none;
  bool savedEverything = buildEverything_;
  buildEverything_ = true;
  Object* root = nullptr;
  bool ok = BuildTree(*source->data, templateHolder_, built, source, &root) &&
            BindBuilt(built, source->file);
  buildEverything_ = savedEverything;
  buildingRoots_ = savedRoots;
  if (!ok) {
    lastTemplateError_ = fatal_;
    fatal_ = savedFatal;
    if (root) KillTree(*root);
    return nullptr;
  }
  templates_[name] = root;
  return root;
}

Object* Engine::CloneTree(const Object& original, Object* parent, const Vec3* pos,
                          const Quat* rot) {
  RemapTable table;
  std::vector<Object*> order;
  bool saved = deferCreate_;
  deferCreate_ = true;
  struct Rec {
    Engine& e;
    RemapTable& table;
    std::vector<Object*>& order;
    Object* Clone(const Object& src, Object* dstParent, bool root) {
      if (src.pending_) e.BuildPending(const_cast<Object&>(src));
      Object* o = e.CreateObject(root ? src.name_ + "(Clone)" : src.name_, dstParent);
      order.push_back(o);
      table[&src] = o;
      o->SetTag(src.tag_);
      o->activeSelf_ = src.activeSelf_;
      e.SetActiveInHierarchy(*o,
                             (dstParent ? dstParent->activeInHierarchy_ : true) && o->activeSelf_);
      o->localPos_ = src.localPos_;
      o->localRot_ = src.localRot_;
      o->localScale_ = src.localScale_;
      for (auto& c : src.components_) {
        if (c->dead_) continue;
        const TypeDesc* d = e.registry_.Find(c->type_);
        if (!d || !d->clone) continue;
        auto copy = d->clone(*c);
        copy->object_ = o;
        copy->type_ = c->type_;
        Component* raw = copy.get();
        o->components_.push_back(std::move(copy));
        e.Register(*raw);
      }
      for (Object* ch : src.children_)
        if (!ch->dead_) Clone(*ch, o, false);
      return o;
    }
  } rec{*this, table, order};
  Object* root = rec.Clone(original, parent, true);
  if (!parent) {
    root->localPos_ = original.Position();
    root->localRot_ = original.Rotation();
  }
  if (pos) root->localPos_ = parent ? parent->InverseTransformPoint(*pos) : *pos;
  if (rot) root->localRot_ = parent ? (parent->Rotation().Inverse() * *rot).Normalized() : *rot;
  for (Object* o : order)
    for (auto& c : o->components_) {
      const TypeDesc* d = registry_.Find(c->type_);
      if (d)
        for (auto& f : d->fields)
          if (f.remap) f.remap(*c, table);
    }
  deferCreate_ = saved;
  if (!deferCreate_)
    for (Object* o : order)
      if (o->IsAlive() && o->ActiveInHierarchy()) CreateComponents(*o);
  return root;
}

Object* Engine::Instantiate(const Object& original, Object* parent) {
  return CloneTree(original, parent, nullptr, nullptr);
}

Object* Engine::Instantiate(const Object& original, const Vec3& pos, const Quat& rot) {
  return CloneTree(original, nullptr, &pos, &rot);
}

}  // namespace zv
