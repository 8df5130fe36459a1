#include "platform/services/ImageDecoder.hpp"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <optional>
#include <string>

namespace platform {
namespace {

Error decodeError(long code, std::string description) {
    return Error{kImageDecodeErrorDomain, code, std::move(description)};
}

bool isPng(std::string_view b) { return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg(std::string_view b) { return b.size() >= 3 && std::memcmp(b.data(), "\xff\xd8\xff", 3) == 0; }

std::optional<Error> checkSize(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return decodeError(kImageCorrupt, "picture without pixels");
    if (width * height > ImageLimits::kMaxPixels)
        return decodeError(kImageTooLarge, "picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                                " pixels refused");
    return std::nullopt;
}

DecodedImage decodePng(std::string_view bytes) {
    // libpng's simplified reader: errors come back as a result, not a longjmp.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return decodeError(kImageCorrupt, std::string("PNG: ") + image.message);
    if (auto refused = checkSize(image.width, image.height)) {
        png_image_free(&image);
        return *refused;
    }
    image.format = PNG_FORMAT_RGBA;
    auto bitmap = std::make_shared<ui::Bitmap>();
    bitmap->width = static_cast<int>(image.width);
    bitmap->height = static_cast<int>(image.height);
    bitmap->rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bitmap->rgba.data(), 0, nullptr))
        return decodeError(kImageCorrupt, std::string("PNG: ") + image.message);
    return std::shared_ptr<const ui::Bitmap>(std::move(bitmap));
}

DecodedImage decodeJpeg(std::string_view bytes) {
    tjhandle handle = tjInitDecompress();
    if (!handle) return decodeError(kImageCorrupt, "JPEG: no decoder");
    struct Closer {
        tjhandle h;
        ~Closer() { tjDestroy(h); }
    } closer{handle};
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colorspace) != 0)
        return decodeError(kImageCorrupt, std::string("JPEG: ") + tjGetErrorStr2(handle));
    if (width < 0 || height < 0) return decodeError(kImageTooLarge, "JPEG: negative size");
    if (auto refused = checkSize(std::uint64_t(width), std::uint64_t(height))) return *refused;
    auto bitmap = std::make_shared<ui::Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    // A warning (a cut-off file, a damaged segment) is a failure too: half
    // a grey picture is worse than the placeholder.
    if (tjDecompress2(handle, data, size, bitmap->rgba.data(), width, 0, height, TJPF_RGBA,
                      TJFLAG_STOPONWARNING) != 0)
        return decodeError(kImageCorrupt, std::string("JPEG: ") + tjGetErrorStr2(handle));
    return std::shared_ptr<const ui::Bitmap>(std::move(bitmap));
}

}  // namespace

DecodedImage decodeImage(std::string_view bytes) {
    if (bytes.size() > ImageLimits::kMaxBytes)
        return decodeError(kImageTooManyBytes, std::to_string(bytes.size()) + " bytes refused");
    if (isPng(bytes)) return decodePng(bytes);
    if (isJpeg(bytes)) return decodeJpeg(bytes);
    return decodeError(kImageUnknownType, "neither PNG nor JPEG");
}

}  // namespace platform
