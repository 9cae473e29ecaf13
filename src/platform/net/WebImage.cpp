#include "platform/net/WebImage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// The decoder is stb_image built here, private to this file (a static copy, PNG and JPEG only),
// over an allocator that keeps to a budget. A PNG's pixel data is deflated, and deflate unpacks
// up to a thousandfold: left alone, stb grows its buffer by doubling until a 16 MB reply has
// asked for gigabytes. A 1024 x 1024 icon needs about 45 MB at worst (the compressed copy, the
// unpacked rows of 16-bit RGBA, the pixels), so 64 MB refuses nothing real.
namespace zv {
namespace {

constexpr size_t kDecodeBudgetBytes = 64u << 20;

// Bytes the decoder on this thread may still take; null when no decode is under way.
struct Budget {
  size_t left = 0;
  bool refused = false;
};
thread_local Budget* tBudget = nullptr;

// Each block carries its size ahead of it, so a free gives its bytes back. 16 bytes keep the
// block as aligned as malloc's own.
constexpr size_t kHeader = 16;

void* BudgetRealloc(void* p, size_t n) {
  size_t old = 0;
  char* base = nullptr;
  if (p) {
    base = static_cast<char*>(p) - kHeader;
    std::memcpy(&old, base, sizeof old);
  }
  if (n > SIZE_MAX - kHeader) return nullptr;
  if (tBudget && n > old && n - old > tBudget->left) {
    tBudget->refused = true;
    return nullptr;  // stb reports "out of memory" and frees what it holds
  }
  auto* grown = static_cast<char*>(std::realloc(base, n + kHeader));
  if (!grown) return nullptr;
  if (tBudget) tBudget->left = tBudget->left + old - n;
  std::memcpy(grown, &n, sizeof n);
  return grown + kHeader;
}

void* BudgetMalloc(size_t n) { return BudgetRealloc(nullptr, n); }

void BudgetFree(void* p) {
  if (!p) return;
  char* base = static_cast<char*>(p) - kHeader;
  size_t n = 0;
  std::memcpy(&n, base, sizeof n);
  if (tBudget) tBudget->left += n;
  std::free(base);
}

// Holds a budget for the decodes on this thread while it lives.
class DecodeBudget {
 public:
  explicit DecodeBudget(size_t bytes) {
    budget_.left = bytes;
    tBudget = &budget_;
  }
  ~DecodeBudget() { tBudget = nullptr; }
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;
  bool Refused() const { return budget_.refused; }

 private:
  Budget budget_;
};

}  // namespace
}  // namespace zv

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MALLOC(n) zv::BudgetMalloc(n)
#define STBI_REALLOC(p, n) zv::BudgetRealloc(p, n)
#define STBI_FREE(p) zv::BudgetFree(p)
#include <stb/stb_image.h>

namespace zv {
namespace {

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
std::uint32_t Be16(const unsigned char* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

enum class HeaderRead { NotPngOrJpeg, Broken, Ok };

// The pixel size as a PNG's IHDR chunk or a JPEG's frame header states it; nothing is decoded.
HeaderRead ReadImageSize(const std::string& bytes, long* width, long* height) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n >= 8 && std::memcmp(b, kPng, 8) == 0) {
    if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return HeaderRead::Broken;
    *width = static_cast<long>(Be32(b + 16) & 0x7fffffffu);
    *height = static_cast<long>(Be32(b + 20) & 0x7fffffffu);
    return HeaderRead::Ok;
  }
  if (n < 3 || b[0] != 0xff || b[1] != 0xd8 || b[2] != 0xff) return HeaderRead::NotPngOrJpeg;
  // JPEG: walk the marker segments up to the first frame header (SOF0 to SOF15 but DHT, JPG
  // and DAC, which share the range).
  size_t i = 2;
  while (i < n) {
    if (b[i] != 0xff) return HeaderRead::Broken;
    while (i < n && b[i] == 0xff) ++i;  // fill bytes
    if (i >= n) break;
    unsigned marker = b[i++];
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;  // no length
    if (marker == 0xd9 || marker == 0xda || i + 2 > n) break;            // no frame before the scan
    std::uint32_t len = Be16(b + i);
    if (len < 2) break;
    bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (len < 7 || i + 7 > n) break;
      *height = static_cast<long>(Be16(b + i + 3));
      *width = static_cast<long>(Be16(b + i + 5));
      return HeaderRead::Ok;
    }
    i += len;
  }
  return HeaderRead::Broken;
}

}  // namespace

std::shared_ptr<Texture> DecodeWebImage(const std::string& bytes, const std::string& name,
                                        std::string* error) {
  long w = 0, h = 0;
  switch (ReadImageSize(bytes, &w, &h)) {
    case HeaderRead::NotPngOrJpeg:
      *error = "Cannot decode the image: not a PNG or JPEG image";
      return nullptr;
    case HeaderRead::Broken:
      *error = "Cannot decode the image: broken header";
      return nullptr;
    case HeaderRead::Ok:
      break;
  }
  if (w <= 0 || h <= 0) {
    *error = "Cannot decode the image: broken header";
    return nullptr;
  }
  if (w > kMaxImageSide || h > kMaxImageSide) {
    *error = "Cannot decode the image: too large (" + std::to_string(w) + " x " +
             std::to_string(h) + " pixels, at most " + std::to_string(kMaxImageSide) + " x " +
             std::to_string(kMaxImageSide) + ")";
    return nullptr;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int iw = 0, ih = 0, channels = 0;
  stbi_uc* pixels = nullptr;
  bool overBudget = false;
  {
    DecodeBudget budget(kDecodeBudgetBytes);
    pixels = stbi_load_from_memory(data, static_cast<int>(bytes.size()), &iw, &ih, &channels, 4);
    overBudget = budget.Refused();
  }
  if (!pixels) {
    const char* why = stbi_failure_reason();
    *error = overBudget ? "Cannot decode the image: its data unpacks to more than " +
                              std::to_string(kDecodeBudgetBytes >> 20) + " MB"
                        : std::string("Cannot decode the image: ") + (why ? why : "unknown fault");
    return nullptr;
  }
  if (iw != w || ih != h) {
    stbi_image_free(pixels);
    *error = "Cannot decode the image: broken header";
    return nullptr;
  }
  auto texture = Texture::FromRgba(name, iw, ih, pixels);
  stbi_image_free(pixels);
  return texture;
}

}  // namespace zv

