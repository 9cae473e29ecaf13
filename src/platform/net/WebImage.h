#pragma once
// Images from the web (promotion icons): PNG or JPEG of at most 1024 x 1024 pixels, the size read
// from the header before anything is decoded, then decoded by libpng or libjpeg-turbo.
#include <memory>
#include <string>

#include "platform/engine/Resources.h"

namespace zv {

// Icons are small: a bigger image is refused before it is decoded (a 4096 x 4096 one held the
// main thread for more than half a second and took 280 MB).
constexpr long kMaxImageSide = 1024;

// The texture, or null with `*error` saying why ("Cannot decode the image: ..."). Touches nothing
// but its arguments, so the client's decoder thread runs it.
std::shared_ptr<Texture> DecodeWebImage(const std::string& bytes, const std::string& name,
                                        std::string* error);

}  // namespace zv
