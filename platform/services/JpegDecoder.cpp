// JPEG through TurboJPEG, scaled by the codec's own DCT scaling (no
// full-size pixels are made for a small view), CMYK pictures included.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>

#include "platform/services/ImageFormats.hpp"

namespace platform {
namespace {

// The smallest size the codec can scale to that still covers `fit` (or
// the whole picture when it is smaller than that).
void scaledSize(int width, int height, PixelSize fit, int& scaledWidth, int& scaledHeight) {
    scaledWidth = width;
    scaledHeight = height;
    if (fit.width <= 0 || fit.height <= 0) return;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const int w = TJSCALED(width, factors[i]), h = TJSCALED(height, factors[i]);
        const bool covers = w >= std::min(width, fit.width) && h >= std::min(height, fit.height);
        if (covers && std::int64_t(w) * h < std::int64_t(scaledWidth) * scaledHeight) {
            scaledWidth = w;
            scaledHeight = h;
        }
    }
}

// Adobe's CMYK as TurboJPEG hands it over (inverted: 255 is no ink), to RGB.
void cmykToRgba(std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned k = pixels[i + 3];
        for (int c = 0; c < 3; ++c) pixels[i + c] = std::uint8_t((pixels[i + c] * k + 127) / 255);
        pixels[i + 3] = 255;
    }
}

// One decoder per thread, kept between pictures: making one allocates the
// codec's working memory, and freeing it each time hands pages back to the
// kernel only to fault them in again for the next picture. A decoder that
// failed is replaced, so no state of a bad file reaches the next one.
class ThreadDecoder {
public:
    ~ThreadDecoder() { drop(); }
    tjhandle get() {
        if (!handle_) handle_ = tjInitDecompress();
        return handle_;
    }
    void drop() {
        if (handle_) tjDestroy(handle_);
        handle_ = nullptr;
    }

private:
    tjhandle handle_ = nullptr;
};

thread_local ThreadDecoder threadDecoder;

RawImage failed(const std::string& what) {
    std::string text = "JPEG: " + what;
    threadDecoder.drop();
    return imageError(kImageCorrupt, std::move(text));
}

}  // namespace

RawImage decodeJpeg(std::string_view bytes, PixelSize fit) {
    tjhandle handle = threadDecoder.get();
    if (!handle) return imageError(kImageCorrupt, "JPEG: no decoder");
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) != 0)
        return failed(tjGetErrorStr2(handle));
    if (width < 0 || height < 0) return imageError(kImageTooLarge, "JPEG: negative size");
    if (auto refused = checkImageSize(std::uint64_t(width), std::uint64_t(height))) return *refused;
    ui::Bitmap bitmap;
    scaledSize(width, height, fit, bitmap.width, bitmap.height);
    bitmap.reduced = bitmap.width < width;
    bitmap.rgba.resize(std::size_t(bitmap.width) * std::size_t(bitmap.height) * 4);
    // RGBA cannot come from CMYK: those are read as CMYK and converted here.
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    // A warning (a cut-off file, a damaged segment) is a failure too: half
    // a grey picture is worse than the placeholder.
    if (tjDecompress2(handle, data, size, bitmap.rgba.data(), bitmap.width, 0, bitmap.height,
                      cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_STOPONWARNING) != 0)
        return failed(tjGetErrorStr2(handle));
    if (cmyk) cmykToRgba(bitmap.rgba);
    return bitmap;
}

}  // namespace platform
