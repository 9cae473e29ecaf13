/*
 * Splits tagged label text into coloured runs in one left-to-right scan. ParseRichText keeps a
 * stack of open colours with the base at the bottom, collects plain text in a buffer, and closes
 * the buffer into a run when a colour tag is about to change the top of the stack. NamedColor
 * resolves a tag's value; when it finds no colour, the tag stays in the text.
 */
#include "platform/desktop/RichText.h"

#include <cctype>
#include <optional>
#include <utility>

namespace zv {

namespace {

std::optional<Color> NamedColor(std::string name) {
  for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The usual names; green is a lighter one than the web's so it reads on the sky.
  static const std::pair<const char*, Color> kNames[] = {
      {"white", {1, 1, 1, 1}},
      {"black", {0, 0, 0, 1}},
      {"red", {1, 0.2f, 0.2f, 1}},
      {"green", {0.25f, 0.85f, 0.3f, 1}},
      {"lime", {0, 1, 0, 1}},
      {"blue", {0.25f, 0.45f, 1, 1}},
      {"yellow", {1, 0.92f, 0.016f, 1}},
      {"orange", {1, 0.65f, 0, 1}},
      {"cyan", {0, 1, 1, 1}},
      {"magenta", {1, 0, 1, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}},
      {"gray", {0.5f, 0.5f, 0.5f, 1}},
      {"purple", {0.6f, 0.3f, 0.9f, 1}},
      {"brown", {0.65f, 0.16f, 0.16f, 1}},
  };
  for (auto& [n, c] : kNames)
    if (name == n) return c;
  if (name.size() != 7 && name.size() != 9) return std::nullopt;
  if (name[0] != '#') return std::nullopt;
  Color c{0, 0, 0, 1};
  // Each step of two reads one pair of digits after the '#': in "#ff8000", i = 2 reads '8' and
  // '0', giving 128, so c[1] is about 0.502. Six digits leave alpha at 1.
  for (size_t i = 0; i + 1 < name.size(); i += 2) {
    int v = 0;
    for (size_t k = 1; k <= 2; ++k) {
      char h = name[i + k];
      int d = std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
              : (h >= 'a' && h <= 'f')                    ? h - 'a' + 10
                                                          : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    c[i / 2] = static_cast<float>(v) / 255.0f;
  }
  return c;
}

}  // namespace

std::vector<TextRun> ParseRichText(const std::string& text, const Color& base) {
  std::vector<TextRun> runs;
  std::vector<Color> stack{base};
  std::string current;
  auto flush = [&] {
    // Neighbouring text of equal colour joins one run, so "a<color=red></color>b" yields the
    // single run "ab".
    if (current.empty()) return;
    if (!runs.empty() && runs.back().color == stack.back())
      runs.back().text += current;
    else
      runs.push_back({current, stack.back()});
    current.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      size_t close = text.find('>', i + 1);
      if (close != std::string::npos) {
        std::string tag = text.substr(i + 1, close - i - 1);
        bool known = true;
        if (tag.rfind("color=", 0) == 0) {
          std::string value = tag.substr(6);
          if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
              value.back() == value.front())
            value = value.substr(1, value.size() - 2);
          if (auto c = NamedColor(value)) {
            // The text so far belongs to the colour still on top, so it must be flushed before the
            // push.
            flush();
            // A tag colour keeps the label's own transparency (a fading label fades all of it).
            (*c)[3] *= base[3];
            stack.push_back(*c);
          } else {
            known = false;
          }
        } else if (tag == "/color") {
          flush();
          // The base is never popped, so a stray closing tag is harmless and stack.back() stays
          // valid.
          if (stack.size() > 1) stack.pop_back();
        } else if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size") {
        } else if (tag.rfind("size=", 0) == 0) {
        } else {
          known = false;
        }
        if (known) {
          i = close + 1;
          continue;
        }
      }
    }
    current += text[i++];
  }
  flush();
  return runs;
}

}  // namespace zv
