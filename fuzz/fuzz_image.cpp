// The web icon decoder: any bytes give a texture of at most 1024 x 1024 whole pixels or a reason
// starting "Cannot decode the image: ", within the decoder's memory budget.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/WebImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto texture = zv::DecodeWebImage(bytes, "fuzz", &error);
  if (!texture) {
    if (error.rfind("Cannot decode the image: ", 0) != 0) __builtin_trap();
    return 0;
  }
  const auto w = static_cast<std::size_t>(texture->width),
             h = static_cast<std::size_t>(texture->height);
  if (w == 0 || h == 0 || w > zv::kMaxImageSide || h > zv::kMaxImageSide) __builtin_trap();
  if (texture->rgba.size() != w * h * 4) __builtin_trap();
  return 0;
}
