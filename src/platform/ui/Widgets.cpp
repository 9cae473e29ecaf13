/*
 * Binds UI components to JSON and runs the actions behind buttons. Each Describe names the fields,
 * custom readers and operations of its type, and RegisterUi enters the types in the registry.
 * Bindings are checked while being read: object, component, operation and argument kind must all
 * fit. When a button fires, it finds the target component again by type name and passes the
 * operation to the engine.
 */
#include "platform/ui/Widgets.h"

namespace zv {

namespace {
// Takes three or four numbers without checking their range; [1, 0.5, 0] gives 1, 0.5, 0 with alpha
// 1.
bool ReadColor(const Json& j, Color& c, BindContext& ctx) {
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return ctx.Fail("expected [r, g, b(, a)]");
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return ctx.Fail("expected [r, g, b(, a)]");
    c[i] = j[i].get<float>();
  }
  if (j.size() == 3) c[3] = 1;
  return true;
}

bool ReadRect(const Json& j, UiRect& r, BindContext& ctx) {
  if (!j.is_array() || j.size() != 4) return ctx.Fail("expected [x, y, w, h]");
  for (auto& e : j)
    if (!e.is_number()) return ctx.Fail("expected [x, y, w, h]");
  r = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
  return true;
}

bool ReadBindings(const Json& j, std::vector<Button::Binding>& out, BindContext& ctx) {
  if (!j.is_array()) return ctx.Fail("expected a list of {target, type, op, arg}");
  // Reading replaces the list, so binding the same button twice does not double its actions.
  out.clear();
  for (auto& b : j) {
    if (!b.is_object() || !b.contains("target") || !b.contains("type") || !b.contains("op") ||
        !b["target"].is_string() || !b["type"].is_string() || !b["op"].is_string())
      return ctx.Fail("each binding needs a target, a type and an op");
    std::string path = b["target"].get<std::string>();
    Object* target = ctx.ResolveObject(path);
    if (!target) return ctx.Fail("no object at path \"" + path + "\"");
    std::string type = b["type"].get<std::string>();
    const TypeDesc* d = ctx.registry.Find(type);
    if (!d) return ctx.Fail("unknown component \"" + type + "\"");
    bool has = false;
    for (auto& c : target->Components()) {
      const Component& comp = *c;
      // Either the component's own type name or its exact dynamic type may match; typeid does not
      // accept a class derived from the registered one.
      has = has || comp.TypeName() == type || std::type_index(typeid(comp)) == d->type;
    }
    if (!has) return ctx.Fail("the object at \"" + path + "\" has no " + type);
    std::string op = b["op"].get<std::string>();
    const OpDesc* o = d->FindOp(op);
    if (!o) return ctx.Fail("\"" + op + "\" is not an operation of " + type);
    // Without an "arg", or with null, an array or an object, arg keeps its default kind, and the
    // check after this block decides whether the operation accepts that.
    OpArg arg;
    if (b.contains("arg")) {
      auto& a = b["arg"];
      if (a.is_string()) {
        arg.kind = OpArg::Kind::String;
        arg.s = a.get<std::string>();
      } else if (a.is_boolean()) {
        arg.kind = OpArg::Kind::Bool;
        arg.b = a.get<bool>();
      } else if (a.is_number_integer()) {
        arg.kind = OpArg::Kind::Int;
        arg.i = a.get<int>();
        if (o->arg == OpArg::Kind::Float) {
          arg.kind = OpArg::Kind::Float;
          arg.f = static_cast<float>(arg.i);
        }
      } else if (a.is_number()) {
        arg.kind = OpArg::Kind::Float;
        arg.f = a.get<float>();
      }
    }
    if (arg.kind != o->arg) return ctx.Fail("\"" + op + "\" takes another kind of argument");
    // The target is held weakly, so a binding neither keeps its object alive nor dangles; Fire
    // skips it once the object is gone.
    out.push_back({WeakRef<Object>(target), type, op, arg});
  }
  return true;
}
}  // namespace

void Label::Describe(TypeBuilder<Label>& t) {
  t.Field("text", &Label::text)
      .Field("fontSize", &Label::fontSize)
      .Field("align", &Label::align)
      .Custom("color",
              [](Label& l, const Json& j, BindContext& c) { return ReadColor(j, l.color, c); })
      .Custom("rect",
              [](Label& l, const Json& j, BindContext& c) { return ReadRect(j, l.rect, c); });
}

void Slider::Describe(TypeBuilder<Slider>& t) {
  t.Field("minValue", &Slider::minValue_)
      .Field("maxValue", &Slider::maxValue_)
      .Field("value", &Slider::value_)
      .Custom("color",
              [](Slider& s, const Json& j, BindContext& c) { return ReadColor(j, s.color, c); })
      .Custom("rect",
              [](Slider& s, const Json& j, BindContext& c) { return ReadRect(j, s.rect, c); });
}

// Setting the value again pulls it into the new range: with 0 to 10 and value 3, a minimum of 5
// moves it to 5. Lowering the minimum later does not bring 3 back.
void Slider::SetMinValue(float v) {
  minValue_ = v;
  SetValue(value_);
}

void Slider::SetMaxValue(float v) {
  maxValue_ = v;
  SetValue(value_);
}

// The bounds may be given in reverse; minimum 10 and maximum 0 still clamp to 0 through 10.
void Slider::SetValue(float v) {
  float lo = minValue_ < maxValue_ ? minValue_ : maxValue_;
  float hi = minValue_ < maxValue_ ? maxValue_ : minValue_;
  value_ = Clamp(v, lo, hi);
}

// Measures from minValue_ towards maxValue_, also when reversed: minimum 10, maximum 0 and value 8
// give -2 / -10 = 0.2. An empty range yields 0 instead of dividing by zero.
float Slider::Normalized() const {
  float span = maxValue_ - minValue_;
  return span != 0 ? Clamp01((value_ - minValue_) / span) : 0;
}

// Click, Press and Release are operations themselves, so a binding on one button can drive
// another.
void Button::Describe(TypeBuilder<Button>& t) {
  t.Field("interactable", &Button::interactable)
      .Field("caption", &Button::caption)
      .Field("sprite", &Button::sprite)
      .Custom("onClick", [](Button& b, const Json& j,
                            BindContext& c) { return ReadBindings(j, b.onClick, c); })
      .Custom("onPress", [](Button& b, const Json& j,
                            BindContext& c) { return ReadBindings(j, b.onPress, c); })
      .Custom("onRelease", [](Button& b, const Json& j,
                              BindContext& c) { return ReadBindings(j, b.onRelease, c); })
      .Custom("color",
              [](Button& b, const Json& j, BindContext& c) { return ReadColor(j, b.color, c); })
      .Custom("rect",
              [](Button& b, const Json& j, BindContext& c) { return ReadRect(j, b.rect, c); })
      .Custom("key",
              [](Button& b, const Json& j, BindContext& c) {
                if (!j.is_string()) return c.Fail("expected a key name");
                auto k = KeyFromName(j.get<std::string>());
                if (!k) return c.Fail("unknown key \"" + j.get<std::string>() + "\"");
                // Reached only when the name is known, so a failed read leaves key and hasKey
                // unchanged.
                b.key = *k;
                b.hasKey = true;
                return true;
              })
      .Op("Click", &Button::Click)
      .Op("Press", &Button::Press)
      .Op("Release", &Button::Release);
}

// The interactable and active checks run once, up front, so a handler that disables the button
// does not stop the bindings after it.
void Button::Fire(const std::vector<Binding>& list) {
  if (!interactable || !IsActiveAndEnabled()) return;
  auto life = Obj().Life();
  // Copy: a handler may reload the scene or rebind.
  auto bindings = list;
  for (auto& b : bindings) {
    // The previous handler may have destroyed this button's object. Until this check passes, the
    // loop uses only locals, never members.
    if (life.expired()) return;
    Object* target = b.target.Get();
    if (!target) continue;
    for (auto& c : target->Components())
      if (c->TypeName() == b.type) {
        // Only the first component of that type gets the call. The break must follow directly,
        // since the handler may have altered the component list being walked.
        Eng().Invoke(*c, b.op, b.arg);
        break;
      }
  }
}

void Button::Click() { Fire(onClick); }
// The flag is set before firing because a handler may destroy the button. It changes even when
// Fire does nothing, as on a button that is not interactable.
void Button::Press() {
  pressed = true;
  Fire(onPress);
}
void Button::Release() {
  pressed = false;
  Fire(onRelease);
}

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("sprite", &Image::sprite)
      .Custom("color",
              [](Image& i, const Json& j, BindContext& c) { return ReadColor(j, i.color, c); })
      .Custom("rect",
              [](Image& i, const Json& j, BindContext& c) { return ReadRect(j, i.rect, c); });
}

void Animator::Describe(TypeBuilder<Animator>& t) { t.Op("SetTrigger", &Animator::SetTrigger); }

void RegisterUi(ComponentRegistry& r) {
  r.Add<Label>("Label");
  r.Add<Slider>("Slider");
  r.Add<Button>("Button");
  r.Add<Image>("Image");
  r.Add<Animator>("Animator");
}

}  // namespace zv
