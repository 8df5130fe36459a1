#include "platform/ui/SnapshotPictures.hpp"

#include <algorithm>
#include <map>

namespace platform::ui {

namespace {

std::map<int, SnapshotPictures::Source>& sources() {
    static std::map<int, SnapshotPictures::Source> all;
    return all;
}

}  // namespace

int SnapshotPictures::add(Source source) {
    static int next = 0;
    sources()[++next] = std::move(source);
    return next;
}

void SnapshotPictures::remove(int id) { sources().erase(id); }

std::shared_ptr<const Bitmap> SnapshotPictures::pictureFor(const View& view) {
    for (auto& [id, source] : sources())
        if (auto picture = source(view)) return picture;
    return nullptr;
}

Rect SnapshotPictures::fitted(const Bitmap& picture, Rect area) {
    if (picture.width <= 0 || picture.height <= 0 || area.isEmpty()) return {area.x, area.y, 0, 0};
    const double scale = std::min(area.width / picture.width, area.height / picture.height);
    const double width = picture.width * scale, height = picture.height * scale;
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

}  // namespace platform::ui
