// Building scenes from data files, placing prefabs and cloning objects.
#include <fstream>
#include <sstream>

#include "platform/engine/Engine.h"

namespace zv {

namespace {
constexpr int kMaxDepth = 64;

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

// Overlays a placement's values on a prefab entry: components match by type, children by name.
void MergeEntry(Json& base, const Json& over) {
  for (auto& [key, value] : over.items()) {
    if (key == "prefab") continue;
    if (key == "components" && value.is_array() && base.contains("components") &&
        base["components"].is_array()) {
      std::vector<bool> used(base["components"].size(), false);
      for (auto& comp : value) {
        bool merged = false;
        for (size_t i = 0; i < base["components"].size() && comp.is_object(); ++i) {
          auto& b = base["components"][i];
          if (!used[i] && b.is_object() && b.value("type", "") == comp.value("type", "")) {
            for (auto& [fk, fv] : comp.items()) b[fk] = fv;
            used[i] = merged = true;
            break;
          }
        }
        if (!merged) base["components"].push_back(comp);
      }
    } else if (key == "children" && value.is_array() && base.contains("children") &&
               base["children"].is_array()) {
      for (auto& child : value) {
        bool merged = false;
        if (child.is_object() && child.contains("name") && !child.contains("prefab"))
          for (auto& b : base["children"])
            if (b.is_object() && b.value("name", "") == child.value("name", "")) {
              MergeEntry(b, child);
              merged = true;
              break;
            }
        if (!merged) base["children"].push_back(child);
      }
    } else {
      base[key] = value;
    }
  }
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

bool Engine::ResolvePrefab(const Json& entry, Json& out, std::string& error, int depth) {
  if (!entry.contains("prefab")) {
    out = entry;
    return true;
  }
  if (depth > kMaxDepth || !entry["prefab"].is_string()) {
    error = "prefab: expected a prefab name";
    return false;
  }
  std::string name = entry["prefab"].get<std::string>();
  auto& cached = prefabCache_[name];
  if (!cached) {
    auto file = resources_.DataFile("prefabs", name);
    if (file.empty()) {
      prefabCache_.erase(name);
      error = "prefab \"" + name + "\": not a name inside the prefab folder";
      return false;
    }
    std::ifstream in(file);
    if (!in) {
      prefabCache_.erase(name);
      error = "prefab \"" + name + "\": no such prefab";
      return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = std::make_shared<Json>(Json::parse(ss.str(), nullptr, false));
    if (j->is_discarded() || !j->is_object()) {
      prefabCache_.erase(name);
      error = "prefab \"" + name + "\": not a valid object entry";
      return false;
    }
    cached = j;
  }
  Json base;
  if (!ResolvePrefab(*cached, base, error, depth + 1)) return false;
  MergeEntry(base, entry);
  out = std::move(base);
  return true;
}

bool Engine::BuildObject(const Json& rawEntry, Object* parent, std::vector<Built>& built,
                         const std::string& file, int depth) {
  std::string parentPath = parent ? parent->Path() : "";
  if (!rawEntry.is_object()) {
    fatal_ =
        "Scene \"" + file + "\": object under \"" + parentPath + "\": expected an object entry";
    return false;
  }
  Json entry;
  std::string error;
  if (!ResolvePrefab(rawEntry, entry, error, 0)) {
    fatal_ = Where(file, parentPath + "/" + rawEntry.value("name", "?")) + ": " + error;
    return false;
  }
  std::string name =
      entry.contains("name") && entry["name"].is_string() ? entry["name"].get<std::string>() : "";
  std::string path = parentPath + "/" + name;
  auto fail = [&](const std::string& field, const std::string& why) {
    fatal_ = Where(file, path) + ": field \"" + field + "\": " + why;
    return false;
  };
  if (name.empty()) return fail("name", "expected a name");
  if (depth > kMaxDepth) return fail("children", "nested too deep");
  static const char* const kKeys[] = {"name",     "tag",   "active",     "position",
                                      "rotation", "scale", "components", "children"};
  for (auto& [key, value] : entry.items())
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
      return fail(key, "not an object field");

  Object* o = CreateObject(name, parent);
  built.push_back({o, entry});
  if (entry.contains("tag")) {
    if (!entry["tag"].is_string()) return fail("tag", "expected a text");
    o->SetTag(entry["tag"].get<std::string>());
  }
  if (entry.contains("active")) {
    if (!entry["active"].is_boolean()) return fail("active", "expected true or false");
    o->activeSelf_ = entry["active"].get<bool>();
    o->activeInHierarchy_ = (parent ? parent->activeInHierarchy_ : true) && o->activeSelf_;
  }
  Vec3 v;
  if (entry.contains("position")) {
    if (!ReadVec3(entry["position"], v)) return fail("position", "expected [x, y, z]");
    o->localPos_ = v;
  }
  if (entry.contains("rotation")) {
    if (!ReadVec3(entry["rotation"], v)) return fail("rotation", "expected Euler angles [x, y, z]");
    o->localRot_ = Quat::Euler(v);
  }
  if (entry.contains("scale")) {
    if (!ReadVec3(entry["scale"], v)) return fail("scale", "expected [x, y, z]");
    o->localScale_ = v;
  }
  if (entry.contains("components")) {
    if (!entry["components"].is_array()) return fail("components", "expected a list");
    for (auto& comp : entry["components"]) {
      if (!comp.is_object() || !comp.contains("type") || !comp["type"].is_string())
        return fail("components", "each component needs a \"type\"");
      std::string type = comp["type"].get<std::string>();
      const TypeDesc* d = registry_.Find(type);
      if (!d || !d->make) {
        fatal_ = Where(file, path) + ": component \"" + type + "\": unknown component";
        return false;
      }
      auto c = d->make();
      c->object_ = o;
      c->type_ = d->type;
      Component* raw = c.get();
      o->components_.push_back(std::move(c));
      Register(*raw);
    }
  }
  if (entry.contains("children")) {
    if (!entry["children"].is_array()) return fail("children", "expected a list");
    for (auto& child : entry["children"])
      if (!BuildObject(child, o, built, file, depth + 1)) return false;
  }
  return true;
}

bool Engine::BindBuilt(std::vector<Built>& built, const std::string& file) {
  for (auto& b : built) {
    if (!b.data.contains("components")) continue;
    size_t index = 0;
    for (auto& comp : b.data["components"]) {
      // Components were added in entry order, so the n-th entry is the n-th component.
      Component* c = b.object->components_[index++].get();
      const TypeDesc* d = registry_.Find(c->type_);
      BindContext ctx{*this, registry_, b.object, buildingRoots_, {}};
      for (auto& [key, value] : comp.items()) {
        if (key == "type") continue;
        if (key == "enabled") {
          if (!value.is_boolean()) {
            fatal_ = Where(file, b.object->Path()) + ": field \"enabled\": expected true or false";
            return false;
          }
          c->enabled_ = value.get<bool>();
          continue;
        }
        const FieldDesc* f = d->FindField(key);
        if (!f) {
          fatal_ =
              Where(file, b.object->Path()) + ": field \"" + key + "\": not a field of " + d->name;
          return false;
        }
        if (!f->bind(*c, value, ctx)) {
          fatal_ = Where(file, b.object->Path()) + ": field \"" + key + "\": " + ctx.error;
          return false;
        }
      }
    }
  }
  return true;
}

bool Engine::BuildScene(const std::string& name, const Json& data, const std::string& file) {
  // The old scene goes first, with its routines.
  auto old = activeScene_->roots_;
  for (Object* o : old) KillTree(*o);
  Sweep();
  activeScene_ = std::make_unique<Scene>();
  activeScene_->name_ = name;

  std::vector<Object*> roots;
  std::vector<Built> built;
  buildingRoots_ = &roots;
  bool ok = true;
  if (!data.is_object() || !data.contains("objects") || !data["objects"].is_array()) {
    fatal_ = "Scene \"" + file + "\": expected {\"objects\": [...]}";
    ok = false;
  }
  if (ok)
    for (auto& entry : data["objects"])
      if (!BuildObject(entry, nullptr, built, file, 0)) {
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

Object* Engine::InstantiatePrefab(const std::string& name, Object* parent) {
  std::vector<Object*> roots;
  std::vector<Built> built;
  auto* saved = buildingRoots_;
  buildingRoots_ = &roots;
  std::string file = "assets/prefabs/" + name + ".json";
  bool ok = BuildObject(Json{{"prefab", name}, {"name", name}}, parent, built, file, 0) &&
            BindBuilt(built, file);
  buildingRoots_ = saved;
  if (!ok) {
    log_.Error(fatal_);
    for (auto& b : built)
      if (!b.object->parent_ || b.object->parent_ == parent) KillTree(*b.object);
    return nullptr;
  }
  for (Object* r : roots) activeScene_->roots_.push_back(r);
  for (auto& b : built)
    if (b.object->IsAlive() && b.object->ActiveInHierarchy()) CreateComponents(*b.object);
  return built.empty() ? nullptr : built.front().object;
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
    templateHolder_->activeInHierarchy_ = false;
    DontDestroyOnLoad(templateHolder_);
  }
  std::vector<Built> built;
  std::string file = "assets/prefabs/" + name + ".json";
  std::string savedFatal = fatal_;
  auto* savedRoots = buildingRoots_;
  std::vector<Object*> none;
  buildingRoots_ = &none;
  bool ok = BuildObject(Json{{"prefab", name}, {"name", name}}, templateHolder_, built, file, 0) &&
            BindBuilt(built, file);
  buildingRoots_ = savedRoots;
  if (!ok) {
    lastTemplateError_ = fatal_;
    fatal_ = savedFatal;
    if (!built.empty()) KillTree(*built.front().object);
    return nullptr;
  }
  templates_[name] = built.front().object;
  return built.front().object;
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
      Object* o = e.CreateObject(root ? src.name_ + "(Clone)" : src.name_, dstParent);
      order.push_back(o);
      table[&src] = o;
      o->SetTag(src.tag_);
      o->activeSelf_ = src.activeSelf_;
      o->activeInHierarchy_ = (dstParent ? dstParent->activeInHierarchy_ : true) && o->activeSelf_;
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
