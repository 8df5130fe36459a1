#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

#include "platform/foundation/Error.hpp"
#include "platform/ui/Bitmap.hpp"

namespace platform {

inline constexpr const char* kImageDecodeErrorDomain = "ImageDecodeErrorDomain";

enum ImageDecodeError : long {
    kImageTooManyBytes = 1,   // more bytes than any picture the app shows
    kImageUnknownType = 2,    // neither PNG nor JPEG
    kImageTooLarge = 3,       // width x height beyond the cap
    kImageCorrupt = 4,        // truncated or malformed data, or no pixels at all
};

// The caps every decode holds to: pictures come from outside, and a small
// file may declare a huge picture.
struct ImageLimits {
    // Bytes of a fetched or cached picture; thumbnails and logos are tens of KB.
    static constexpr std::size_t kMaxBytes = 8 * 1024 * 1024;
    // Width x height, checked from the header before any pixel is allocated:
    // 4096 x 4096 at four bytes a pixel is 64 MiB, the most one picture may take.
    static constexpr std::uint64_t kMaxPixels = 4096ull * 4096ull;
};

using DecodedImage = std::variant<std::shared_ptr<const ui::Bitmap>, Error>;

// PNG or JPEG bytes (told apart by their signature, whatever the server
// called them) to RGBA pixels, or an error saying why not. Safe on any
// input; callable from any thread.
DecodedImage decodeImage(std::string_view bytes);

}  // namespace platform
