#pragma once
#include <memory>
#include <optional>

#include "platform/ui/Geometry.hpp"
#include "platform/ui/View.hpp"

// Image conveniences. Nothing is rasterised: a made image records where
// its source was drawn.
namespace ImageThumb {

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;
using platform::ui::Size;

struct Thumbnail {
    Image image;    // W x H at scale 1, transparent
    Rect drawnRect; // where the source image was drawn, aspect-fitted and centred
};
std::optional<Thumbnail> thumbnailWithImageWithoutScale(const std::optional<Image>& image, Size size);
Image imageWithColor(Color color, Size size);
// The view's bounds size at the screen scale (2).
Image imageFromView(const platform::ui::View& view);

}  // namespace ImageThumb
