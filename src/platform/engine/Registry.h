/*
 * Describes component types at run time so that JSON can build them, fill their fields and name
 * their methods. Register stores a TypeDesc and returns a TypeBuilder, whose calls add closures
 * that hide the concrete type behind Component&. On loading, a field's bind closure sends its JSON
 * through ReadValue, which picks a reader from the member's C++ type and reports trouble through
 * the shared BindContext. After cloning, the remap closure moves pointers from the original tree
 * to the copy with RemapValue.
 */
#pragma once
// The component registry: type names to factories, the fields scene data may set, and the
// operations a button may call. Scene files and prefabs are checked against it at load.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Resources.h"

namespace zv {

using Json = nlohmann::json;
struct AudioClip;

// Only the member that matches `kind` carries the value; the others keep their defaults.
struct OpArg {
  enum class Kind { None, Int, Float, String, Bool };
  Kind kind = Kind::None;
  int i = 0;
  float f = 0;
  bool b = false;
  std::string s;
};

class ComponentRegistry;

// What a field binder may use while a scene is built.
struct BindContext {
  Engine& engine;
  const ComponentRegistry& registry;
  Object* self = nullptr;
  std::vector<Object*>* roots = nullptr;  // roots of the scene being built
  std::string error;

  // Keeps the first reason, which is the most exact one, since outer readers may fail after it.
  // Returning false lets a reader report and leave in one statement.
  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    return false;
  }
  // "/A/B" from the scene's roots; "B/C", "." and ".." from the object being bound.
  Object* ResolveObject(const std::string& path);
  Resources& GetResources();
};

// Maps each object of a cloned tree to its copy, so references inside the tree follow the clone.
using RemapTable = std::unordered_map<const Object*, Object*>;

// These traits let ReadValue and RemapValue recognise lists and shared assets at compile time,
// whatever the element type.
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
bool ReadValue(const Json& j, T& out, BindContext& ctx);

template <class T>
bool ReadValue(const Json& j, T& out, BindContext& ctx) {
  // bool must be tested before the integral branch, because is_integral_v<bool> is also true and
  // would ask for a number.
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return ctx.Fail("expected true or false");
    out = j.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    // Strict on purpose of the type: 3 is accepted but 3.0 is not, while the floating-point branch
    // below takes both.
    if (!j.is_number_integer()) return ctx.Fail("expected an integer");
    out = j.get<T>();
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) return ctx.Fail("expected a number");
    out = j.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) return ctx.Fail("expected a text");
    out = j.get<std::string>();
  } else if constexpr (std::is_same_v<T, Vec3>) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() ||
        !j[2].is_number())
      return ctx.Fail("expected [x, y, z]");
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  } else if constexpr (std::is_pointer_v<T>) {
    using U = std::remove_cv_t<std::remove_pointer_t<T>>;
    // null is a valid way to say "no target"; a path that finds nothing is an error.
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    if (!j.is_string()) return ctx.Fail("expected an object path");
    Object* o = ctx.ResolveObject(j.get<std::string>());
    // ResolveObject may have recorded its own reason; the general message is only for a plain
    // miss.
    if (!o && !ctx.error.empty()) return false;
    if (!o) return ctx.Fail("no object at path \"" + j.get<std::string>() + "\"");
    if constexpr (std::is_same_v<U, Object>) {
      out = o;
    } else {
      static_assert(std::is_base_of_v<Component, U>, "pointer fields name objects or components");
      // GetComponent first builds components that are still pending on the target, so a field may
      // point to an object whose turn has not come yet.
      out = o->GetComponent<U>();
      if (!out)
        return ctx.Fail("the object at \"" + j.get<std::string>() + "\" lacks the component");
    }
  } else if constexpr (IsVector<T>::value) {
    if (!j.is_array()) return ctx.Fail("expected a list");
    // Filled aside and moved in only when every element was read. For a list of integers, [1, 2,
    // "x"] fails at the third and leaves the old list in place.
    T v;
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i)
      if (!ReadValue(j[i], v[i], ctx)) return false;
    out = std::move(v);
  } else if constexpr (IsSharedPtr<T>::value) {
    using U = typename T::element_type;
    if (j.is_null()) {
      out = nullptr;
      return true;
    }
    if (!j.is_string()) return ctx.Fail("expected a resource path");
    auto path = j.get<std::string>();
    if constexpr (std::is_same_v<U, AudioClip>) {
      out = ctx.GetResources().LoadClip(path);
    } else if constexpr (std::is_same_v<U, Texture>) {
      out = ctx.GetResources().LoadTexture(path);
    } else {
      static_assert(std::is_same_v<U, Material>, "unsupported asset type");
      out = ctx.GetResources().LoadMaterial(path);
    }
    // A path that loads nothing is an error, unlike the explicit null above.
    if (!out) return ctx.Fail("no resource at path \"" + path + "\"");
  } else {
    // Plain records (lists of them edited in the scene): found by argument-dependent lookup.
    return ReadRecord(j, out, ctx);
  }
  return true;
}

// A cloned component still holds the original's pointers. Those whose object is in the table move
// to the copy, and those leading outside the tree stay. Other types, shared assets and records
// included, pass through unchanged; a Custom field can bring its own remap.
template <class T>
void RemapValue(T& v, const RemapTable& table) {
  if constexpr (std::is_pointer_v<T>) {
    using U = std::remove_cv_t<std::remove_pointer_t<T>>;
    if (!v) return;
    if constexpr (std::is_same_v<U, Object>) {
      auto it = table.find(v);
      if (it != table.end()) v = it->second;
    } else if constexpr (std::is_base_of_v<Component, U>) {
      auto it = table.find(&v->Obj());
      // Looked up by type on the copy, so the copied objects need their components before
      // remapping starts; otherwise the pointer becomes null.
      if (it != table.end()) v = it->second->template GetComponent<U>();
    }
  } else if constexpr (IsVector<T>::value) {
    for (auto& e : v) RemapValue(e, table);
  }
}

// Record fields: a helper for ReadRecord overloads.
template <class R>
class RecordReader {
 public:
  // Keeps references to all three arguments, so it is meant to be used within one ReadRecord call:
  // construct, chain Field(), finish with Done().
  RecordReader(const Json& j, R& r, BindContext& ctx) : j_(j), r_(r), ctx_(ctx) {
    if (!j.is_object()) ok_ = ctx.Fail("expected a record");
  }
  template <class M>
  RecordReader& Field(const char* name, M R::*member) {
    // The name is noted even when the JSON lacks it, so Done() knows it. A missing field keeps the
    // record's default, and after a failure the remaining calls do nothing.
    if (ok_) names_.push_back(name);
    if (ok_ && j_.contains(name)) ok_ = ReadValue(j_[name], r_.*member, ctx_);
    return *this;
  }
  // Must come last, since any key not yet passed to Field() counts as unknown. This turns a
  // misspelt key into an error instead of a silently kept default.
  bool Done() {
    if (!ok_) return false;
    for (auto& [k, v] : j_.items())
      if (std::find(names_.begin(), names_.end(), k) == names_.end())
        return ctx_.Fail("unknown record field \"" + k + "\"");
    return true;
  }

 private:
  const Json& j_;
  R& r_;
  BindContext& ctx_;
  std::vector<std::string> names_;
  bool ok_ = true;
};

struct FieldDesc {
  std::string name;
  std::function<bool(Component&, const Json&, BindContext&)> bind;
  std::function<void(Component&, const RemapTable&)> remap;
};

// `arg` tells the caller which OpArg member to fill, because invoke reads that one without
// checking `kind`.
struct OpDesc {
  std::string name;
  OpArg::Kind arg = OpArg::Kind::None;
  std::function<void(Component&, const OpArg&)> invoke;
};

struct TypeDesc {
  std::string name;
  std::type_index type = typeid(void);
  // make and clone stay empty for a type that cannot be default-constructed or copied. Calling an
  // empty std::function throws, so test them first.
  std::function<std::unique_ptr<Component>()> make;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  std::vector<FieldDesc> fields;
  std::vector<OpDesc> ops;

  // Returns a pointer into the vector, which adding another field may invalidate; look fields up
  // once the type is fully described. With duplicate names the first wins.
  const FieldDesc* FindField(const std::string& n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  const OpDesc* FindOp(const std::string& n) const {
    for (auto& o : ops)
      if (o.name == n) return &o;
    return nullptr;
  }
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeDesc& d) : d_(d) {}

  template <class M>
  TypeBuilder& Field(const char* name, M T::*member) {
    d_.fields.push_back({name,
                         [member](Component& c, const Json& j, BindContext& ctx) {
                           // The cast is unchecked: the component passed in must really be a T, so
                           // take the descriptor by the component's own type.
                           return ReadValue(j, static_cast<T&>(c).*member, ctx);
                         },
                         [member](Component& c, const RemapTable& t) {
                           RemapValue(static_cast<T&>(c).*member, t);
                         }});
    return *this;
  }
  // A field with its own reader, for values that need more than a plain member.
  TypeBuilder& Custom(const char* name, std::function<bool(T&, const Json&, BindContext&)> read,
                      std::function<void(T&, const RemapTable&)> remap = {}) {
    d_.fields.push_back({name,
                         [read](Component& c, const Json& j, BindContext& ctx) {
                           return read(static_cast<T&>(c), j, ctx);
                         },
                         [remap](Component& c, const RemapTable& t) {
                           // remap is optional, and calling the empty default would throw.
                           if (remap) remap(static_cast<T&>(c), t);
                         }});
    return *this;
  }
  // The overload is chosen by the method's parameter, which also sets the kind recorded. A method
  // taking int is stored as Kind::Int and called with a.i, so i = 3 runs fn(3).
  TypeBuilder& Op(const char* name, void (T::*fn)()) {
    d_.ops.push_back({name, OpArg::Kind::None,
                      [fn](Component& c, const OpArg&) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  TypeBuilder& Op(const char* name, void (T::*fn)(int)) {
    d_.ops.push_back({name, OpArg::Kind::Int,
                      [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(a.i); }});
    return *this;
  }
  TypeBuilder& Op(const char* name, void (T::*fn)(float)) {
    d_.ops.push_back({name, OpArg::Kind::Float,
                      [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(a.f); }});
    return *this;
  }
  TypeBuilder& Op(const char* name, void (T::*fn)(bool)) {
    d_.ops.push_back({name, OpArg::Kind::Bool,
                      [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(a.b); }});
    return *this;
  }
  TypeBuilder& Op(const char* name, void (T::*fn)(const std::string&)) {
    d_.ops.push_back({name, OpArg::Kind::String,
                      [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(a.s); }});
    return *this;
  }
  // Needed beside the const-reference form, because pointers to methods with different parameter
  // types do not convert into each other.
  TypeBuilder& Op(const char* name, void (T::*fn)(std::string)) {
    d_.ops.push_back({name, OpArg::Kind::String,
                      [fn](Component& c, const OpArg& a) { (static_cast<T&>(c).*fn)(a.s); }});
    return *this;
  }

 private:
  TypeDesc& d_;
};

class ComponentRegistry {
 public:
  template <class T>
  TypeBuilder<T> Register(const std::string& name) {
    auto d = std::make_unique<TypeDesc>();
    d->name = name;
    d->type = typeid(T);
    // The test has to be if constexpr: for a type without a default constructor, the make_unique
    // call would not compile. The same holds for copying below, for example with a unique_ptr
    // member.
    if constexpr (std::is_default_constructible_v<T>)
      d->make = [] { return std::make_unique<T>(); };
    if constexpr (std::is_copy_constructible_v<T>)
      d->clone = [](const Component& c) { return std::make_unique<T>(static_cast<const T&>(c)); };
    TypeDesc& ref = *d;
    // Taken before the move empties d. The TypeDesc stays at its heap address, so this pointer and
    // `ref` remain good. Register a name only once: reusing it destroys the earlier TypeDesc.
    byType_[typeid(T)] = d.get();
    byName_[name] = std::move(d);
    return TypeBuilder<T>(ref);
  }
  // Registers T with its own Describe(TypeBuilder<T>&) when it has one.
  template <class T>
  void Add(const std::string& name) {
    auto b = Register<T>(name);
    // T needs a static Describe that accepts TypeBuilder<T>&, or this does not compile; a type
    // without one goes through Register.
    T::Describe(b);
  }
  const TypeDesc* Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
  }
  // Matches the exact type only; a base class does not find its derived types.
  const TypeDesc* Find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
  }

 private:
  // Owns the descriptors, while byType_ only points to them. Holding them by unique_ptr keeps
  // pointers from Find valid when the map grows.
  std::unordered_map<std::string, std::unique_ptr<TypeDesc>>
      byName_;  // asked per component at load
  std::unordered_map<std::type_index, TypeDesc*> byType_;
};

}  // namespace zv
