#include "platform/net/WebImage.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Icons come from a server, so they are decoded by libpng and libjpeg-turbo, decoders built for
// hostile files. Their memory is bounded by the checked pixel size: libpng unpacks the deflated
// rows a row at a time (data that unpacks past the last row is never held), and libjpeg-turbo is
// told to give up on a progressive file with an endless run of scans.
namespace zv {
namespace {

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
std::uint32_t Be16(const unsigned char* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

enum class HeaderRead { NotPngOrJpeg, Broken, Png, Jpeg };

// The pixel size as a PNG's IHDR chunk or a JPEG's frame header states it; nothing is decoded.
HeaderRead ReadImageSize(const std::string& bytes, long* width, long* height) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n >= 8 && std::memcmp(b, kPng, 8) == 0) {
    if (n < 24 || std::memcmp(b + 12, "IHDR", 4) != 0) return HeaderRead::Broken;
    *width = static_cast<long>(Be32(b + 16) & 0x7fffffffu);
    *height = static_cast<long>(Be32(b + 20) & 0x7fffffffu);
    return HeaderRead::Png;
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
      return HeaderRead::Jpeg;
    }
    i += len;
  }
  return HeaderRead::Broken;
}

std::string Refused(const std::string& why) { return "Cannot decode the image: " + why; }

bool DecodePng(const std::string& bytes, long w, long h, std::vector<unsigned char>& rgba,
               std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    *error = Refused(image.message);
    png_image_free(&image);
    return false;
  }
  if (image.width != static_cast<png_uint_32>(w) || image.height != static_cast<png_uint_32>(h)) {
    png_image_free(&image);
    *error = Refused("broken header");
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
  if (!read) *error = Refused(image.message);
  png_image_free(&image);  // safe whether or not libpng let go of it already
  return read;
}

bool DecodeJpeg(const std::string& bytes, long w, long h, std::vector<unsigned char>& rgba,
                std::string* error) {
  tjhandle tj = tjInitDecompress();
  if (!tj) {
    *error = Refused(tjGetErrorStr2(nullptr));
    return false;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int jw = 0, jh = 0, subsampling = 0, colorspace = 0;
  bool ok = tjDecompressHeader3(tj, data, size, &jw, &jh, &subsampling, &colorspace) == 0;
  if (!ok) {
    *error = Refused(tjGetErrorStr2(tj));
  } else if (jw != w || jh != h) {
    ok = false;
    *error = Refused("broken header");
  } else {
    rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // A warning (stray bytes, a cut-off end) still leaves a whole image, as a browser shows it.
    ok = tjDecompress2(tj, data, size, rgba.data(), jw, 0, jh, TJPF_RGBA, TJFLAG_LIMITSCANS) == 0 ||
         tjGetErrorCode(tj) == TJERR_WARNING;
    if (!ok) *error = Refused(tjGetErrorStr2(tj));
  }
  tjDestroy(tj);
  return ok;
}

}  // namespace

std::shared_ptr<Texture> DecodeWebImage(const std::string& bytes, const std::string& name,
                                        std::string* error) {
  long w = 0, h = 0;
  const HeaderRead kind = ReadImageSize(bytes, &w, &h);
  switch (kind) {
    case HeaderRead::NotPngOrJpeg:
      *error = Refused("not a PNG or JPEG image");
      return nullptr;
    case HeaderRead::Broken:
      *error = Refused("broken header");
      return nullptr;
    case HeaderRead::Png:
    case HeaderRead::Jpeg:
      break;
  }
  if (w <= 0 || h <= 0) {
    *error = Refused("broken header");
    return nullptr;
  }
  if (w > kMaxImageSide || h > kMaxImageSide) {
    *error = Refused("too large (" + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels, at most " + std::to_string(kMaxImageSide) + " x " +
                     std::to_string(kMaxImageSide) + ")");
    return nullptr;
  }
  std::vector<unsigned char> rgba;
  if (kind == HeaderRead::Png ? !DecodePng(bytes, w, h, rgba, error)
                              : !DecodeJpeg(bytes, w, h, rgba, error))
    return nullptr;
  return Texture::FromRgba(name, static_cast<int>(w), static_cast<int>(h), rgba.data());
}

}  // namespace zv
