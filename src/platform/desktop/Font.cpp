/*
 * Turns TrueType outlines into one packed coverage bitmap per pixel size and arranges coloured
 * text into lines using that bitmap's metrics. Load keeps the font's bytes, and Atlas bakes a size
 * on first request and caches it until newer sizes push it out. Layout and WidestWord both decode
 * UTF-8 through NextCodepoint and look glyphs up in an atlas the caller passes in. The placed
 * glyphs point into that atlas, so they must be used before it is evicted.
 */
#include "platform/desktop/Font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace zv {

namespace {

// What the game writes: ASCII, Latin-1 and a few symbols for coins, stars and ticks.
const int kExtraCodepoints[] = {0x2013, 0x2014, 0x2022, 0x2026, 0x20AC, 0x2190, 0x2192,
                                0x2605, 0x2606, 0x2713, 0x2715, 0x25B6, 0x25C0};
constexpr int kMaxPixelSize = 256;
// Enough for every size a window can ask for; beyond it the oldest bakes go.
constexpr size_t kMaxAtlases = 24;

// Decodes one UTF-8 sequence at i and moves i past it; i must be inside the string. The bytes E2
// 98 85 give 2, then 0x98, then 0x2605. Malformed input yields '?', and i still advances, so
// callers' loops end.
char32_t NextCodepoint(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0) {
    ++i;
    return U'?';
  }
  // A sequence cut off by the end of the string consumes the rest as one '?'. Runs are decoded
  // separately, so a character must not be split between two.
  if (i + static_cast<size_t>(extra) >= s.size()) {
    i = s.size();
    return U'?';
  }
  char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = byte(i + static_cast<size_t>(k));
    if ((cc >> 6) != 2) {
      // Stops on the byte that broke the sequence, so that it is decoded afresh as a possible
      // start.
      i += static_cast<size_t>(k);
      return U'?';
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

}  // namespace

// stbtt_fontinfo points into the font bytes instead of copying them, so both live and die together
// and ttf must not change after Load.
struct Font::Data {
  std::vector<unsigned char> ttf;
  stbtt_fontinfo info;
};

// Defined here because destroying the unique_ptr needs Data to be complete.
Font::~Font() = default;

std::unique_ptr<Font> Font::Load(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read font \"" + file.string() + "\"";
    return nullptr;
  }
  auto data = std::make_unique<Data>();
  data->ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (data->ttf.empty() || !stbtt_InitFont(&data->info, data->ttf.data(),
                                           stbtt_GetFontOffsetForIndex(data->ttf.data(), 0))) {
    if (error) *error = "\"" + file.string() + "\" is not a TrueType font";
    return nullptr;
  }
  std::unique_ptr<Font> font(new Font());
  font->data_ = std::move(data);
  return font;
}

// The reference is valid even when '?' is absent too: the static blank has no box and no advance.
const FontGlyph& FontAtlas::Glyph(char32_t cp) const {
  auto it = glyphs.find(cp);
  if (it != glyphs.end()) return it->second;
  static const FontGlyph kNone{};
  it = glyphs.find(U'?');
  return it != glyphs.end() ? it->second : kNone;
}

// Sizes outside 4 to 256 share the atlas of the nearest limit, so read pixelSize from the result.
// Eviction goes by bake order, not last use, since a cache hit leaves the serial alone.
const FontAtlas& Font::Atlas(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 4, kMaxPixelSize);
  if (auto it = atlases_.find(pixelSize); it != atlases_.end()) return *it->second;
  if (atlases_.size() >= kMaxAtlases) {
    auto oldest = std::min_element(atlases_.begin(), atlases_.end(), [](auto& a, auto& b) {
      return a.second->serial < b.second->serial;
    });
    atlases_.erase(oldest);
  }

  auto atlas = std::make_unique<FontAtlas>();
  atlas->pixelSize = pixelSize;
  // A size baked again after eviction gets a new serial, which tells the renderer to replace its
  // cached texture.
  atlas->serial = nextSerial_++;
  // The macro marks the size as em height, matching the em scale used for the line metrics below.
  float size = STBTT_POINT_SIZE(static_cast<float>(pixelSize));
  std::vector<int> extras(std::begin(kExtraCodepoints), std::end(kExtraCodepoints));
  stbtt_packedchar ascii[95], latin[96];
  std::vector<stbtt_packedchar> extra(extras.size());
  stbtt_pack_range ranges[3] = {};
  ranges[0] = {size, 32, nullptr, 95, ascii, 0, 0};
  ranges[1] = {size, 160, nullptr, 96, latin, 0, 0};
  ranges[2] = {size, 0, extras.data(), static_cast<int>(extras.size()), extra.data(), 0, 0};

  // Start small and grow until every glyph fits.
  for (int side = 128;; side *= 2) {
    atlas->width = atlas->height = side;
    // Each attempt needs a cleared bitmap, as a failed one may have left glyphs in it.
    atlas->coverage.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    stbtt_pack_context pc;
    // One pixel of padding keeps linear filtering from picking up a neighbouring glyph.
    if (!stbtt_PackBegin(&pc, atlas->coverage.data(), side, side, 0, 1, nullptr)) break;
    int ok = stbtt_PackFontRanges(&pc, data_->ttf.data(), 0, ranges, 3);
    stbtt_PackEnd(&pc);
    if (ok || side >= 4096) break;
  }

  // Offsets stay in pixels, while atlas positions become fractions: texel 64 of 256 is stored as
  // 0.25.
  auto add = [&](char32_t cp, const stbtt_packedchar& p) {
    FontGlyph g;
    g.x0 = p.xoff;
    g.y0 = p.yoff;
    g.x1 = p.xoff2;
    g.y1 = p.yoff2;
    auto w = static_cast<float>(atlas->width), h = static_cast<float>(atlas->height);
    g.s0 = p.x0 / w;
    g.t0 = p.y0 / h;
    g.s1 = p.x1 / w;
    g.t1 = p.y1 / h;
    g.advance = p.xadvance;
    atlas->glyphs[cp] = g;
  };
  for (int i = 0; i < 95; ++i) add(static_cast<char32_t>(32 + i), ascii[i]);
  for (int i = 0; i < 96; ++i) add(static_cast<char32_t>(160 + i), latin[i]);
  // Symbols the font lacks are left out, so that Glyph falls back to '?' for them.
  for (size_t i = 0; i < extras.size(); ++i)
    if (stbtt_FindGlyphIndex(&data_->info, extras[i]) != 0)
      add(static_cast<char32_t>(extras[i]), extra[i]);

  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&data_->info, &ascent, &descent, &gap);
  float scale = stbtt_ScaleForMappingEmToPixels(&data_->info, static_cast<float>(pixelSize));
  atlas->ascent = static_cast<float>(ascent) * scale;
  atlas->descent = static_cast<float>(descent) * scale;
  atlas->lineGap = static_cast<float>(gap) * scale;

  auto& slot = atlases_[pixelSize];
  slot = std::move(atlas);
  return *slot;
}

// The pen and break position carry on from run to run, so a colour change neither ends a line nor
// allows a break. No text still gives one empty line.
std::vector<TextLine> Font::Layout(const FontAtlas& atlas, const std::vector<TextRun>& runs,
                                   float maxWidth) {
  std::vector<TextLine> lines(1);
  float pen = 0;
  // Where the current line may break: the first glyph after its last space.
  size_t breakAt = 0;
  // Glyphs without a visible box are ignored, which keeps trailing spaces from shifting centred or
  // right-aligned text.
  auto finish = [](TextLine& line) {
    float w = 0;
    for (auto& g : line.glyphs)
      if (g.glyph->x1 > g.glyph->x0) w = std::max(w, g.x + g.glyph->advance);
    line.width = w;
  };
  for (auto& run : runs) {
    for (size_t i = 0; i < run.text.size();) {
      char32_t cp = NextCodepoint(run.text, i);
      if (cp == U'\r') continue;
      if (cp == U'\n') {
        finish(lines.back());
        lines.emplace_back();
        pen = 0;
        breakAt = 0;
        continue;
      }
      if (cp == U'\t') cp = U' ';
      const FontGlyph& g = atlas.Glyph(cp);
      TextLine& line = lines.back();
      // Spaces may hang past the edge, and an empty line accepts any glyph, so even a tiny
      // maxWidth makes progress.
      if (maxWidth > 0 && cp != U' ' && pen + g.advance > maxWidth && !line.glyphs.empty()) {
        TextLine next;
        // With maxWidth 50 and advances of 10, "ab cdef" overflows at 'e': 'c' and 'd' move from
        // 30 and 40 to 0 and 10, and the pen drops from 50 to 20.
        size_t from = breakAt > 0 ? breakAt : line.glyphs.size();
        float shift = from < line.glyphs.size() ? line.glyphs[from].x : pen;
        for (size_t k = from; k < line.glyphs.size(); ++k) {
          PlacedGlyph moved = line.glyphs[k];
          moved.x -= shift;
          next.glyphs.push_back(moved);
        }
        line.glyphs.resize(from);
        finish(line);
        pen -= shift;
        // This may reallocate lines and leave `line` dangling, so the old line is finished first
        // and lines.back() is used afterwards.
        lines.push_back(std::move(next));
        breakAt = 0;
      }
      lines.back().glyphs.push_back({&g, pen, run.color});
      pen += g.advance;
      if (cp == U' ') breakAt = lines.back().glyphs.size();
    }
  }
  finish(lines.back());
  return lines;
}

// A word continues across runs, so one with differently coloured parts is measured whole.
float Font::WidestWord(const FontAtlas& atlas, const std::vector<TextRun>& runs) {
  float widest = 0, word = 0;
  for (auto& run : runs)
    for (size_t i = 0; i < run.text.size();) {
      char32_t cp = NextCodepoint(run.text, i);
      if (cp == U' ' || cp == U'\n' || cp == U'\t') {
        word = 0;
        continue;
      }
      word += atlas.Glyph(cp).advance;
      widest = std::max(widest, word);
    }
  return widest;
}

}  // namespace zv
