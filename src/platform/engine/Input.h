#pragma once
// Input state as the game reads it: keys, touches and device acceleration, one snapshot a frame.
#include <optional>
#include <set>
#include <string>

#include "platform/engine/Math.h"

namespace zv {

enum class Key { A, D, W, S, Left, Right, Up, Down, Space, Escape, Return, P, R, M };

std::optional<Key> KeyFromName(const std::string& name);

struct Vec2 {
  float x = 0, y = 0;
};

class Input {
 public:
  bool GetKey(Key k) const { return keys_.count(k) > 0; }
  int TouchCount() const { return touchDown_ ? 1 : 0; }
  // Movement of the first touch since the last frame, in pixels.
  Vec2 TouchDelta() const { return touchDelta_; }
  Vec2 TouchPosition() const { return touchPos_; }
  // Device acceleration in g; x is the sideways tilt.
  Vec3 Acceleration() const { return acceleration_; }

  // Fed by the backends (window events, input script) before the frame starts.
  void SetKey(Key k, bool down) {
    if (down)
      keys_.insert(k);
    else
      keys_.erase(k);
  }
  void TouchDown(Vec2 at) {
    touchDown_ = true;
    touchPos_ = at;
  }
  void TouchMove(Vec2 d) {
    pendingDelta_.x += d.x;
    pendingDelta_.y += d.y;
    touchPos_.x += d.x;
    touchPos_.y += d.y;
  }
  void TouchUp() { touchDown_ = false; }
  void SetAcceleration(Vec3 a) { acceleration_ = a; }

  // Called by the engine at the start of each frame.
  void BeginFrame() {
    touchDelta_ = pendingDelta_;
    pendingDelta_ = {};
  }

 private:
  std::set<Key> keys_;
  bool touchDown_ = false;
  Vec2 touchPos_, touchDelta_, pendingDelta_;
  Vec3 acceleration_;
};

}  // namespace zv
