/*
 * Maps the window to the canvas and turns pointer and key events into engine input and button
 * presses. A press remembers its button by weak reference, and the release acts on that remembered
 * button, because handlers may destroy objects in between. While an advert is showing, new presses
 * go no further than the advert, yet releases still let go of what was held before it.
 */
#include "platform/desktop/UiInput.h"

#include <algorithm>

#include "platform/adsdk/StandInAdsSdk.h"

namespace zv {

// The smaller ratio wins and the spare space is halved: a 1600 x 720 window gives scale 1, x =
// 160, y = 0. Sizes below 1 count as 1, so the scale that ToCanvas divides by is never zero.
CanvasFit FitCanvas(int windowWidth, int windowHeight) {
  CanvasFit fit;
  auto w = static_cast<float>(std::max(windowWidth, 1));
  auto h = static_cast<float>(std::max(windowHeight, 1));
  fit.scale = std::min(w / kCanvasWidth, h / kCanvasHeight);
  fit.x = (w - kCanvasWidth * fit.scale) * 0.5f;
  fit.y = (h - kCanvasHeight * fit.scale) * 0.5f;
  return fit;
}

UiRect AdCardRect() { return {240, 90, 800, 540}; }
UiRect AdCloseRect() {
  UiRect card = AdCardRect();
  return {card.x + card.w - 64, card.y + 12, 52, 52};
}
UiRect BannerRect() { return {(kCanvasWidth - 320) / 2, 0, 320, 50}; }

// Objects are visited bottom to top and each match overwrites `hit`, so the last one standing is
// the topmost.
Button* ButtonAt(Engine& engine, Vec2 p) {
  Button* hit = nullptr;
  ForEachShown(engine, [&](Object& o) {
    auto* b = o.GetComponent<Button>();
    if (b && b->Enabled() && b->Interactable() && Contains(b->rect, p)) {
      hit = b;
      return;
    }
    auto* img = o.GetComponent<Image>();
    if (!img || !img->Enabled() || !Contains(img->rect, p)) return;
    hit = nullptr;
    // The search starts at the image's own object and stops at the nearest enabled button; if that
    // one is not interactable, the tap is swallowed and does not pass to a button further up.
    for (Object* up = &o; up; up = up->Parent())
      if (auto* owner = up->GetComponent<Button>(); owner && owner->Enabled()) {
        if (owner->Interactable()) hit = owner;
        break;
      }
  });
  return hit;
}

namespace {
// While a full-screen advert is up it has the screen: taps and keys go to it.
ads::StandInAdsSdk* AdOnScreen(Engine& engine) {
  if (!engine.GetAds().ShowingAd()) return nullptr;
  return dynamic_cast<ads::StandInAdsSdk*>(&engine.GetAds());
}
}  // namespace

void UiInput::PointerDown(Engine& engine, Vec2 p) {
  pointerDown_ = true;
  last_ = p;
  if (engine.GetAds().ShowingAd()) {
    if (auto* standIn = AdOnScreen(engine)) {
      if (Contains(AdCloseRect(), p))
        standIn->DismissShowingAd();
      else if (Contains(AdCardRect(), p))
        standIn->ClickShowingAd();
    }
    // touching_ stays false here, so the matching PointerUp sends the engine no TouchUp.
    return;
  }
  engine.GetInput().TouchDown(p);
  touching_ = true;
  if (const auto* banner = engine.GetAds().VisibleBanner(); banner && Contains(BannerRect(), p))
    return;
  if (Button* b = ButtonAt(engine, p)) {
    pointerButton_ = WeakRef<Button>(b);
    b->Press();
  }
}

void UiInput::PointerMove(Engine& engine, Vec2 p) {
  if (pointerDown_ && touching_) engine.GetInput().TouchMove({p.x - last_.x, p.y - last_.y});
  last_ = p;
}

void UiInput::PointerUp(Engine& engine, Vec2 p) {
  PointerMove(engine, p);
  pointerDown_ = false;
  if (touching_) engine.GetInput().TouchUp();
  touching_ = false;
  Button* b = pointerButton_.Get();
  pointerButton_ = {};
  if (!b) return;
  // Release may destroy the button, so its life is watched from before the call; `b` may only be
  // used again if that has not expired.
  auto life = b->Obj().Life();
  b->Release();
  // A release handler may have reloaded the scene or covered the button.
  if (!life.expired() && ButtonAt(engine, p) == b) b->Click();
}

void UiInput::KeyDown(Engine& engine, Key k) {
  engine.GetInput().SetKey(k, true);
  // Recorded even under an advert, so that Cancel can let the key go later.
  if (std::find(keysDown_.begin(), keysDown_.end(), k) == keysDown_.end()) keysDown_.push_back(k);
  if (engine.GetAds().ShowingAd()) {
    if (k == Key::Escape)
      if (auto* standIn = AdOnScreen(engine)) standIn->DismissShowingAd();
    return;
  }
  for (auto& [key, ref] : keyButtons_)
    if (key == k && ref) return;  // already held
  // Buttons are collected first and pressed after the walk, since a handler may change the very
  // child lists being walked.
  std::vector<Button*> bound;
  ForEachShown(engine, [&](Object& o) {
    if (auto* b = o.GetComponent<Button>();
        b && b->Enabled() && b->hasKey && b->key == k && b->Interactable())
      bound.push_back(b);
  });
  // Refs first: pressing one may destroy another.
  size_t first = keyButtons_.size();
  for (Button* b : bound) keyButtons_.push_back({k, WeakRef<Button>(b)});
  for (size_t i = first; i < keyButtons_.size(); ++i)
    if (Button* b = keyButtons_[i].second.Get()) b->Press();
}

void UiInput::KeyUp(Engine& engine, Key k) {
  engine.GetInput().SetKey(k, false);
  keysDown_.erase(std::remove(keysDown_.begin(), keysDown_.end(), k), keysDown_.end());
  std::vector<WeakRef<Button>> held;
  for (auto& [key, ref] : keyButtons_)
    if (key == k) held.push_back(ref);
  // The entries go before any handler runs, so a handler that changes keyButtons_ cannot upset the
  // loop over `held`.
  keyButtons_.erase(std::remove_if(keyButtons_.begin(), keyButtons_.end(),
                                   [k](auto& entry) { return entry.first == k; }),
                    keyButtons_.end());
  for (auto& ref : held)
    if (Button* b = ref.Get()) {
      b->Release();
      if (ref) b->Click();
    }
}

void UiInput::Cancel(Engine& engine) {
  if (touching_) engine.GetInput().TouchUp();
  touching_ = pointerDown_ = false;
  if (Button* b = pointerButton_.Get()) b->Release();
  pointerButton_ = {};
  for (Key k : keysDown_) engine.GetInput().SetKey(k, false);
  keysDown_.clear();
  auto held = std::move(keyButtons_);
  keyButtons_.clear();
  for (auto& entry : held)
    if (Button* b = entry.second.Get()) b->Release();
}

}  // namespace zv
