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
    kImageTooManyBytes = 1,   // more bytes (fetched, or inflated) than the picture may have
    kImageUnknownType = 2,    // neither PNG nor JPEG
    kImageTooLarge = 3,       // width x height beyond the cap
    kImageCorrupt = 4,        // truncated or malformed data, or no pixels at all
    kImageOverBudget = 5,     // the pictures already held leave no room for it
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

// Pixels a decoded picture must still cover: what the view showing it can
// show. A larger picture is scaled down at decode, keeping its aspect, to
// the smallest size that still covers this; zero in either side keeps the
// picture's own size.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

using DecodedImage = std::variant<std::shared_ptr<const ui::Bitmap>, Error>;

// PNG or JPEG bytes (told apart by their signature, whatever the server
// called them) to RGBA pixels in sRGB, or an error saying why not. The
// pixels count against the BitmapBudget while they live. Safe on any
// input; callable from any thread.
DecodedImage decodeImage(std::string_view bytes, PixelSize fit = {});

}  // namespace platform
