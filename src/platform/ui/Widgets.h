#pragma once
// User-interface models: labels, sliders, buttons, images and the animation trigger. They hold
// what the game sets; the desktop renderer draws them, the headless run only keeps them.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace zv {

using Color = std::array<float, 4>;

// Where a widget sits on the 1280 x 720 reference canvas, from its top-left corner.
struct UiRect {
  float x = 0, y = 0, w = 0, h = 0;
};

class Label : public Component {
 public:
  static void Describe(TypeBuilder<Label>& t);
  Label() = default;
  Label(const Label&) = default;
  const std::string& Text() const { return text; }
  void SetText(const std::string& t) { text = t; }

  std::string text;
  float fontSize = 28;
  Color color{1, 1, 1, 1};
  UiRect rect;
  std::string align = "center";
};

class Slider : public Component {
 public:
  static void Describe(TypeBuilder<Slider>& t);
  Slider() = default;
  Slider(const Slider&) = default;
  float MinValue() const { return minValue_; }
  float MaxValue() const { return maxValue_; }
  float Value() const { return value_; }
  void SetMinValue(float v);
  void SetMaxValue(float v);
  // Held within the range, as a slider on screen would.
  void SetValue(float v);
  // 0 to 1 along the bar.
  float Normalized() const;

  UiRect rect;
  Color color{0.2f, 0.9f, 0.3f, 1};

 private:
  float minValue_ = 0, maxValue_ = 1, value_ = 0;
};

class Button : public Component {
 public:
  static void Describe(TypeBuilder<Button>& t);
  Button() = default;
  Button(const Button&) = default;

  struct Binding {
    WeakRef<Object> target;
    std::string type;
    std::string op;
    OpArg arg;
  };

  // What a tap does: click fires on release over the button, press and release on touch down
  // and up (the drive buttons use those).
  void Click();
  void Press();
  void Release();
  bool Interactable() const { return interactable; }
  void SetInteractable(bool i) { interactable = i; }

  bool interactable = true;
  std::vector<Binding> onClick, onPress, onRelease;
  std::string caption;
  UiRect rect;
  Color color{1, 1, 1, 1};
  std::shared_ptr<Texture> sprite;
  Key key = Key::M;  // keyboard shortcut on the desktop, when hasKey
  bool hasKey = false;
  bool pressed = false;

 private:
  void Fire(const std::vector<Binding>& list);
};

class Image : public Component {
 public:
  static void Describe(TypeBuilder<Image>& t);
  Image() = default;
  Image(const Image&) = default;
  const std::shared_ptr<Texture>& Sprite() const { return sprite; }
  void SetSprite(std::shared_ptr<Texture> s) { sprite = std::move(s); }
  const Color& GetColor() const { return color; }
  void SetColor(const Color& c) { color = c; }

  std::shared_ptr<Texture> sprite;
  Color color{1, 1, 1, 1};
  UiRect rect;
};

class Animator : public Component {
 public:
  static void Describe(TypeBuilder<Animator>& t);
  Animator() = default;
  Animator(const Animator&) = default;
  void SetTrigger(const std::string& name) { triggers_.push_back(name); }
  const std::vector<std::string>& Triggers() const { return triggers_; }

 private:
  std::vector<std::string> triggers_;
};

// Registers the widgets' types.
void RegisterUi(ComponentRegistry& r);

}  // namespace zv
