#pragma once
// The interface as the player meets it: the reference canvas fitted into the window, the widgets
// in drawing order, and the pointer and keys pressing, releasing and clicking buttons.
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/ui/Widgets.h"

namespace zv {

constexpr float kCanvasWidth = 1280;
constexpr float kCanvasHeight = 720;

// The canvas scaled into a window whole, keeping its shape, with bars on the spare sides.
struct CanvasFit {
  float scale = 1;
  float x = 0, y = 0;  // where the canvas's top-left corner lands in the window
  Vec2 ToCanvas(Vec2 window) const { return {(window.x - x) / scale, (window.y - y) / scale}; }
};
CanvasFit FitCanvas(int windowWidth, int windowHeight);

inline bool Contains(const UiRect& r, Vec2 p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// Where the stand-in network's adverts sit on the canvas.
UiRect AdCardRect();
UiRect AdCloseRect();  // the close box on the card
UiRect BannerRect();   // 320 x 50, top centre

// Calls f(Object&) for what the interface shows, in drawing order (later on top): depth first
// through the active scene's roots, then the persistent scene's; only objects active in the
// hierarchy.
template <class F>
void ForEachShown(Engine& engine, F&& f) {
  auto walk = [&](auto& self, Object& o) -> void {
    if (!o.IsAlive() || !o.ActiveInHierarchy()) return;
    f(o);
    for (Object* child : o.Children()) self(self, *child);
  };
  for (Scene* scene : {&engine.ActiveScene(), &engine.PersistentScene()})
    for (Object* root : scene->Roots()) walk(walk, *root);
}

// The button a tap at canvas point `p` reaches: the topmost interactable, active one under it.
// An image drawn above catches the tap: for the button it belongs to (an icon on a button), or
// for nothing (a panel over the buttons behind it).
Button* ButtonAt(Engine& engine, Vec2 p);

// Feeds the engine's Input and the buttons from pointer and key events (canvas coordinates).
class UiInput {
 public:
  void PointerDown(Engine& engine, Vec2 p);
  void PointerMove(Engine& engine, Vec2 p);
  void PointerUp(Engine& engine, Vec2 p);
  // Presses the shown buttons bound to the key; its release releases and clicks those same
  // buttons, not ones that appeared while it was held.
  void KeyDown(Engine& engine, Key k);
  void KeyUp(Engine& engine, Key k);
  // The window lost the player (focus gone): every held key and the pointer let go, no clicks.
  void Cancel(Engine& engine);

 private:
  WeakRef<Button> pointerButton_;
  bool pointerDown_ = false;
  bool touching_ = false;  // the engine's touch is down (not while an advert has the screen)
  Vec2 last_;
  std::vector<std::pair<Key, WeakRef<Button>>> keyButtons_;
  std::vector<Key> keysDown_;
};

}  // namespace zv
