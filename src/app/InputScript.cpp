/*
 * Turns a text script into a list of inputs ordered by frame and plays them into the engine.
 * LoadFile checks and reads the file and hands its text to Parse, which fills inputs_ and rewinds
 * next_. Apply then walks next_ forward through the list, called with rising frame numbers, and
 * either works a UI button found through FindByPath or sets the engine's Input state.
 */
#include "app/InputScript.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/Widgets.h"

namespace zv {

bool InputScript::Parse(const std::string& text, std::string* error) {
  inputs_.clear();
  next_ = 0;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream ls(line);
    ScriptedInput s;
    s.line = lineNo;
    std::string verb, sub;
    auto fail = [&](const std::string& why) {
      if (error) *error = "input script line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    // Extraction stops at the first character that cannot belong to a whole number, so "1.5 click"
    // reads frame 1 and then fails on the unknown action ".5".
    if (!(ls >> s.frame) || s.frame < 1) return fail("expected a frame number of 1 or more");
    if (!(ls >> verb)) return fail("expected an action");
    if (verb == "click" || verb == "press" || verb == "release") {
      if (!(ls >> s.path)) return fail("expected an object path");
      s.action = verb;
    } else if (verb == "touch") {
      if (!(ls >> sub)) return fail("expected down, move or up");
      if (sub == "down" || sub == "move") {
        if (!(ls >> s.a >> s.b)) return fail("expected two numbers");
      } else if (sub != "up") {
        return fail("expected down, move or up");
      }
      s.action = "touch" + sub;
    } else if (verb == "key") {
      std::string name;
      if (!(ls >> sub >> name) || (sub != "down" && sub != "up"))
        return fail("expected key down|up <name>");
      auto k = KeyFromName(name);
      if (!k) return fail("unknown key \"" + name + "\"");
      s.key = *k;
      s.action = "key" + sub;
    } else if (verb == "tilt") {
      if (!(ls >> s.a >> s.b >> s.c)) return fail("expected three numbers");
      s.action = "tilt";
    } else {
      return fail("unknown action \"" + verb + "\"");
    }
    std::string extra;
    if (ls >> extra) return fail("unexpected \"" + extra + "\"");
    inputs_.push_back(s);
  }
  // Apply stops at the first entry that is not yet due, so the list must ascend. Stability keeps
  // the script's order within a frame, so a press and a release both at frame 5 happen as written.
  std::stable_sort(
      inputs_.begin(), inputs_.end(),
      [](const ScriptedInput& x, const ScriptedInput& y) { return x.frame < y.frame; });
  return true;
}

bool InputScript::LoadFile(const std::string& file, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "input script \"" + file + "\": " + why;
    return false;
  };
  // Checked by name first, so a FIFO or a device is refused before anything opens it.
  std::error_code ec;
  auto st = std::filesystem::status(file, ec);
  if (!std::filesystem::exists(st)) return fail("cannot read it");
  if (!std::filesystem::is_regular_file(st)) return fail("not a regular file");
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("cannot read it");
  // Reads one byte past the cap, so a file that grew after the check is refused all the same.
  std::string text(kMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets eof and fail, which is the normal case here; only bad
  // means a read error.
  if (in.bad()) return fail("cannot read it");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxBytes)
    return fail("larger than " + std::to_string(kMaxBytes / (1024 * 1024)) + " MiB");
  return Parse(text, error);
}

Object* FindByPath(Engine& engine, const std::string& path) {
  if (path.size() < 2 || path.front() != '/') return nullptr;
  std::string rest = path.substr(1);
  // "/Canvas/HUD" gives first = "Canvas" and looks up "HUD" below it; "/Canvas" has no second
  // slash and means the root itself.
  size_t slash = rest.find('/');
  std::string first = rest.substr(0, slash);
  for (Scene* s : {&engine.ActiveScene(), &engine.PersistentScene()})
    for (Object* r : s->Roots())
      if (r->Name() == first) {
        Object* o = slash == std::string::npos ? r : r->FindChild(rest.substr(slash + 1));
        // A root that has the name but not the child does not end the search; another root of that
        // name, or the persistent scene, may still have it.
        if (o) return o;
      }
  return nullptr;
}

void InputScript::Apply(Engine& engine, std::int64_t frame) {
  // Entries for frames already past are due too, so a skipped frame number delays its inputs
  // rather than losing them.
  while (next_ < inputs_.size() && inputs_[next_].frame <= frame) {
    // Advanced before the action, so an input whose button is missing is logged once and dropped,
    // not tried again next frame.
    const ScriptedInput& s = inputs_[next_++];
    Input& in = engine.GetInput();
    if (s.action == "click" || s.action == "press" || s.action == "release") {
      Object* o = FindByPath(engine, s.path);
      Button* b = o ? o->GetComponent<Button>() : nullptr;
      if (!b) {
        engine.GetLog().Error("input script line " + std::to_string(s.line) + ": no button at \"" +
                              s.path + "\"");
        continue;
      }
      if (s.action == "click")
        b->Click();
      else if (s.action == "press")
        b->Press();
      else
        b->Release();
    } else if (s.action == "touchdown") {
      in.TouchDown({s.a, s.b});
    } else if (s.action == "touchmove") {
      in.TouchMove({s.a, s.b});
    } else if (s.action == "touchup") {
      in.TouchUp();
    } else if (s.action == "keydown") {
      in.SetKey(s.key, true);
    } else if (s.action == "keyup") {
      in.SetKey(s.key, false);
    } else if (s.action == "tilt") {
      in.SetAcceleration({s.a, s.b, s.c});
    }
  }
}

}  // namespace zv
