#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/View.hpp"

namespace platform::ui {

// Shows a named image, or an address fetched by the image loader with a
// placeholder shown until the load ends.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {}) : View(frame) { userInteractionEnabled = false; }

    std::optional<Image> image;
    std::optional<Image> highlightedImage;
    bool highlighted = false;

    using Completion = std::function<void(const std::optional<Image>& loaded, const std::string& url)>;
    // Starts a load of the address through the installed loader and shows
    // the placeholder meanwhile. An empty address just shows the placeholder.
    void setImageWithURL(const std::string& url, std::optional<Image> placeholder = std::nullopt,
                         Completion completion = {});
    const std::string& imageURL() const { return url_; }
    bool isLoadingImage() const { return loading_; }
    // Ends the pending load (the loader or a test calls it): an image
    // replaces the placeholder, none keeps it. A load for an address
    // replaced meanwhile is ignored.
    void finishImageLoad(const std::string& url, std::optional<Image> loaded);
    void cancelImageLoad();

    // The image loader (platform/services) installs itself here; with none
    // the request just stays pending for a test to finish.
    using Loader = std::function<void(const std::shared_ptr<ImageView>&, const std::string& url)>;
    // Returns the loader it replaces.
    static Loader setLoader(Loader loader);

private:
    std::string url_;
    bool loading_ = false;
    Completion completion_;
};

}  // namespace platform::ui
