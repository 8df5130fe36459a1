/*
 * Turns PNG or JPEG bytes into pixels held under the process-wide bitmap budget. It refuses
 * oversized input, dispatches on the leading signature, shrinks the result to the smallest whole
 * factor that still covers fit, and asks BitmapBudget to keep it. Every refusal becomes an Error
 * in kImageDecodeErrorDomain.
 */
#include "platform/services/ImageDecoder.hpp"

#include <cstring>
#include <string>

#include "platform/services/BitmapBudget.hpp"
#include "platform/services/BitmapShrink.hpp"
#include "platform/services/ImageFormats.hpp"

namespace platform {
namespace {

// Length is checked before memcmp, so short input is never read past its end.
bool isPng(std::string_view b) { return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg(std::string_view b) { return b.size() >= 3 && std::memcmp(b.data(), "\xff\xd8\xff", 3) == 0; }

}  // namespace

Error imageError(long code, std::string description) {
    return Error{kImageDecodeErrorDomain, code, std::move(description)};
}

std::optional<Error> checkImageSize(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return imageError(kImageCorrupt, "picture without pixels");
    // Equality passes: 4096 x 4096 is allowed, while 5000 x 4000 = 20,000,000 pixels is refused.
    if (width * height > ImageLimits::kMaxPixels)
        return imageError(kImageTooLarge, "picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                              " pixels refused");
    return std::nullopt;
}

DecodedImage decodeImage(std::string_view bytes, PixelSize fit) {
    if (bytes.size() > ImageLimits::kMaxBytes)
        return imageError(kImageTooManyBytes, std::to_string(bytes.size()) + " bytes refused");
    RawImage raw;
    if (isPng(bytes)) {
        raw = decodePng(bytes);
    } else if (isJpeg(bytes)) {
        // Only JPEG receives fit, so the codec can already decode smaller; PNG always arrives at
        // full size.
        raw = decodeJpeg(bytes, fit);
    } else {
        return imageError(kImageUnknownType, "neither PNG nor JPEG");
    }
    if (auto* error = std::get_if<Error>(&raw)) return std::move(*error);
    auto& full = std::get<ui::Bitmap>(raw);
    // Only what the view can show is kept; the full-size pixels go here.
    const int factor = coverFactor(full.width, full.height, fit);
    // With factor 1 the bitmap is moved, not copied.
    ui::Bitmap shown = factor > 1 ? shrinkBy(full, factor) : std::move(full);
    const std::size_t bytesShown = shown.rgba.size();
    auto kept = BitmapBudget::keep(std::move(shown));
    if (!kept)
        return imageError(kImageOverBudget, "pictures in use hold " + std::to_string(BitmapBudget::used() >> 20) +
                                                " MiB; no room for " + std::to_string(bytesShown >> 10) + " KiB more");
    return kept;
}

}  // namespace platform
