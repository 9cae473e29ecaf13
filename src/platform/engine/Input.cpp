/*
 * Turns a key's written name into a Key by scanning a small fixed table, ignoring case.
 */
#include "platform/engine/Input.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace zv {

std::optional<Key> KeyFromName(const std::string& name) {
  std::string n = name;
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF,
  // which a plain char can hold for non-ASCII bytes.
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, Key> kNames[] = {
      {"a", Key::A},           {"d", Key::D},
      {"w", Key::W},           {"s", Key::S},
      {"left", Key::Left},     {"right", Key::Right},
      {"up", Key::Up},         {"down", Key::Down},
      {"space", Key::Space},   {"escape", Key::Escape},
      {"return", Key::Return}, {"p", Key::P},
      {"r", Key::R},           {"m", Key::M}};
  for (auto& [text, key] : kNames)
    if (n == text) return key;
  return std::nullopt;
}

}  // namespace zv
