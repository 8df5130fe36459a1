#pragma once
#include <cstddef>
#include <memory>

#include "platform/ui/Bitmap.hpp"

namespace platform {

// Bytes of decoded pictures alive in the whole process, wherever they are
// held (the memory cache, image views, a snapshot drawing them): a decoded
// picture is counted from when it is kept until its last holder lets go,
// and one that would take the total past the limit is not kept. Any thread.
class BitmapBudget {
public:
    // The memory cache's 32 MiB and a hundred screens' worth of thumbnails.
    static constexpr std::size_t kDefaultLimit = 128 * 1024 * 1024;

    static std::size_t used();
    static std::size_t limit();
    // Until the shared instances are reset.
    static void setLimit(std::size_t bytes);

    // The pixels, now counted; nullptr (the pixels dropped) when they do
    // not fit under the limit.
    static std::shared_ptr<const ui::Bitmap> keep(ui::Bitmap&& pixels);
};

}  // namespace platform
