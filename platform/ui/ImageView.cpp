/*
 * Keeps one process-wide loader and tracks at most one pending load per image view. A finish
 * applies only while a load is pending and its address matches the latest request.
 */
#include "platform/ui/ImageView.hpp"

#include <utility>

namespace platform::ui {
namespace {
ImageView::Loader& loader() {
    static ImageView::Loader l;
    return l;
}
}  // namespace

ImageView::Loader ImageView::setLoader(Loader l) { return std::exchange(loader(), std::move(l)); }

void ImageView::setImageWithURL(const std::string& url, std::optional<Image> placeholder, Completion completion) {
    image = std::move(placeholder);
    url_ = url;
    completion_ = std::move(completion);
    loading_ = !url.empty();
    if (loading_ && loader()) loader()(std::static_pointer_cast<ImageView>(shared_from_this()), url);
}

void ImageView::finishImageLoad(const std::string& url, std::optional<Image> loaded) {
    if (!loading_ || url != url_) return;
    loading_ = false;
    if (loaded) image = loaded;
    // Moved out and cleared before running, so it fires at most once even if it starts a new load.
    auto done = std::move(completion_);
    completion_ = {};
    if (done) done(loaded, url);
}

void ImageView::cancelImageLoad() {
    // Later finishes are then ignored because no load is pending.
    loading_ = false;
    completion_ = {};
}

}  // namespace platform::ui
