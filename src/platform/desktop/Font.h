#pragma once
// A TrueType font baked into coverage atlases, one per pixel size on first use, and the text
// layout the renderer draws labels and captions with.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/RichText.h"

namespace zv {

struct FontGlyph {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // box from the pen on the baseline, y down, pixels
  float s0 = 0, t0 = 0, s1 = 0, t1 = 0;  // in the atlas, 0 to 1
  float advance = 0;
};

struct FontAtlas {
  int pixelSize = 0;
  int width = 0, height = 0;
  std::vector<unsigned char> coverage;         // width * height, one byte a pixel
  float ascent = 0, descent = 0, lineGap = 0;  // pixels; descent is negative
  int serial = 0;                              // tells one bake from another
  // The glyph for a code point; a missing one comes out as '?'.
  const FontGlyph& Glyph(char32_t cp) const;
  float LineHeight() const { return ascent - descent + lineGap; }

  std::map<char32_t, FontGlyph> glyphs;
};

struct PlacedGlyph {
  const FontGlyph* glyph = nullptr;
  float x = 0;  // pen position on the line
  Color color;
};

struct TextLine {
  std::vector<PlacedGlyph> glyphs;
  float width = 0;  // without trailing spaces
};

class Font {
 public:
  static std::unique_ptr<Font> Load(const std::filesystem::path& file, std::string* error);
  ~Font();

  // Sizes are the em in pixels, as a label's fontSize is.
  const FontAtlas& Atlas(int pixelSize);
  size_t BakedSizes() const { return atlases_.size(); }

  // Lines of the runs, broken at '\n' and, past `maxWidth` pixels (0: no limit), at the last
  // space; a single word longer than the line is broken where it overflows.
  static std::vector<TextLine> Layout(const FontAtlas& atlas, const std::vector<TextRun>& runs,
                                      float maxWidth);
  // The width of the widest word (what no line break can make narrower).
  static float WidestWord(const FontAtlas& atlas, const std::vector<TextRun>& runs);

 private:
  Font() = default;
  struct Data;
  std::unique_ptr<Data> data_;
  std::map<int, std::unique_ptr<FontAtlas>> atlases_;
  int nextSerial_ = 1;
};

}  // namespace zv
