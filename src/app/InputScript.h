#pragma once
// Timed inputs for a headless run, one per line: "<frame> <action>".
//   <frame> click|press|release <object path>   a UI button, e.g. /Canvas/HUD/Accelerate
//   <frame> touch down <x> <y> | touch move <dx> <dy> | touch up
//   <frame> key down|up <name>                   a, d, left, right, space, escape, ...
//   <frame> tilt <x> <y> <z>                     device acceleration in g
// Blank lines and lines starting with # are skipped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace zv {

struct ScriptedInput {
  std::int64_t frame = 0;
  std::string action;  // click, press, release, touchdown, touchmove, touchup, keydown, keyup, tilt
  std::string path;
  Key key = Key::A;
  float a = 0, b = 0, c = 0;
  int line = 0;
};

class InputScript {
 public:
  // False with a message naming the line on a malformed script.
  bool Parse(const std::string& text, std::string* error);
  // Only a regular file of at most kMaxBytes; anything else is refused with a message.
  bool LoadFile(const std::string& file, std::string* error);
  // An hour of input at every frame of 60 a second is about 9 MiB.
  static constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;
  // Applies every input due at this frame number (before the frame runs).
  void Apply(Engine& engine, std::int64_t frame);
  bool Empty() const { return inputs_.empty(); }
  const std::vector<ScriptedInput>& Inputs() const { return inputs_; }

 private:
  std::vector<ScriptedInput> inputs_;
  size_t next_ = 0;
};

// Finds an object by its path in the active scene or among the objects that outlive loads.
Object* FindByPath(Engine& engine, const std::string& path);

}  // namespace zv
