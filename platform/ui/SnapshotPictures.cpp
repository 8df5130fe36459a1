/*
 * Keeps a process-wide list of picture sources and asks them in the order they were added.
 * pictureFor returns the first picture any source gives, and fitted computes the letterboxed rect
 * in which to draw it.
 */
#include "platform/ui/SnapshotPictures.hpp"

#include <algorithm>
#include <vector>

namespace platform::ui {

namespace {

std::vector<SnapshotPictures::Source>& sources() {
    static std::vector<SnapshotPictures::Source> all;
    return all;
}

}  // namespace

void SnapshotPictures::add(Source source) { sources().push_back(std::move(source)); }

std::shared_ptr<const Bitmap> SnapshotPictures::pictureFor(const View& view) {
    for (auto& source : sources())
        if (auto picture = source(view)) return picture;
    return nullptr;
}

// A 200x100 picture in a 100x100 area gets scale 0.5, giving 100x50 placed 25 down from the top. A
// zero-sized picture or an empty area gives a zero-sized rect at the area's origin.
Rect SnapshotPictures::fitted(const Bitmap& picture, Rect area) {
    if (picture.width <= 0 || picture.height <= 0 || area.isEmpty()) return {area.x, area.y, 0, 0};
    const double scale = std::min(area.width / picture.width, area.height / picture.height);
    const double width = picture.width * scale, height = picture.height * scale;
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

}  // namespace platform::ui
