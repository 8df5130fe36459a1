/*
 * Caps the bytes held by kept bitmaps. keep() reserves a bitmap's buffer capacity against a shared
 * limit. It returns a shared pointer whose deleter gives the bytes back, or null when they would
 * pass the limit.
 */
#include "platform/services/BitmapBudget.hpp"

#include <atomic>

#include "platform/foundation/Environment.hpp"

namespace platform {
namespace {

std::atomic<std::size_t> usedBytes{0};

std::atomic<std::size_t>& limitBytes() {
    static std::atomic<std::size_t>* limit = [] {
        auto* l = new std::atomic<std::size_t>(BitmapBudget::kDefaultLimit);
        shared::onReset([l] { l->store(BitmapBudget::kDefaultLimit); });
        return l;
    }();
    return *limit;
}

bool reserve(std::size_t bytes) {
    const std::size_t limit = limitBytes().load();
    std::size_t now = usedBytes.load();
    do {
        // Written as now > limit - bytes so the sum cannot wrap: with limit 100, 60 used and 50
        // asked, 60 > 50 refuses.
        if (bytes > limit || now > limit - bytes) return false;
    } while (!usedBytes.compare_exchange_weak(now, now + bytes));
    return true;
}

}  // namespace

std::size_t BitmapBudget::used() { return usedBytes.load(); }
std::size_t BitmapBudget::limit() { return limitBytes().load(); }
void BitmapBudget::setLimit(std::size_t bytes) { limitBytes().store(bytes); }

std::shared_ptr<const ui::Bitmap> BitmapBudget::keep(ui::Bitmap&& pixels) {
    // Capacity, not size, is what the buffer holds in memory.
    const std::size_t bytes = pixels.rgba.capacity();
    if (!reserve(bytes)) return nullptr;
    return std::shared_ptr<const ui::Bitmap>(new ui::Bitmap(std::move(pixels)), [bytes](const ui::Bitmap* b) {
        usedBytes.fetch_sub(bytes);
        delete b;
    });
}

}  // namespace platform
