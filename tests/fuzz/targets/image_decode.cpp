// Picture bytes as the image loader gets them from an address or its disk
// cache: a decoded picture is within the caps and whole, anything else is
// an error with a description.
#include <cstdlib>

#include "platform/services/ImageDecoder.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = platform::decodeImage(std::string_view(reinterpret_cast<const char*>(data), size));
    if (auto* pixels = std::get_if<std::shared_ptr<const platform::ui::Bitmap>>(&decoded)) {
        const auto& p = **pixels;
        if (p.width <= 0 || p.height <= 0) std::abort();
        if (std::uint64_t(p.width) * std::uint64_t(p.height) > platform::ImageLimits::kMaxPixels) std::abort();
        if (p.rgba.size() != std::size_t(p.width) * std::size_t(p.height) * 4) std::abort();
    } else if (std::get<platform::Error>(decoded).description.empty()) {
        std::abort();
    }
    return 0;
}
