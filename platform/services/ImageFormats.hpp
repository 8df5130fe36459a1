#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/services/ImageDecoder.hpp"

namespace platform {

// What decodeImage's formats share: each reads its bytes to RGBA in sRGB,
// refusing a size over the cap before any pixel is allocated.
using RawImage = std::variant<ui::Bitmap, Error>;

Error imageError(long code, std::string description);
std::optional<Error> checkImageSize(std::uint64_t width, std::uint64_t height);

// The whole picture; inflates no more than its rows need.
RawImage decodePng(std::string_view bytes);
// Scaled down by the codec itself as far as it still covers `fit`.
RawImage decodeJpeg(std::string_view bytes, PixelSize fit);

}  // namespace platform
