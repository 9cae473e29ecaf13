#pragma once
// Label text with colour tags, as the game writes it: "0/<color=green>12</color>". The tags
// never reach the screen; the text between them takes their colour.
#include <string>
#include <vector>

#include "platform/ui/Widgets.h"

namespace zv {

struct TextRun {
  std::string text;  // UTF-8
  Color color;
};

// Splits `text` into runs of one colour each, `base` outside any tag. Understands
// <color=name|#rrggbb|#rrggbbaa>...</color> (nested), and drops <b>, <i> and <size=N> with their
// closing tags. Anything else in angle brackets is ordinary text ("< FLIP" stays as it is).
std::vector<TextRun> ParseRichText(const std::string& text, const Color& base);

}  // namespace zv
