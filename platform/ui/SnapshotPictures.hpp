#pragma once
#include <functional>
#include <memory>

#include "platform/ui/Bitmap.hpp"
#include "platform/ui/Geometry.hpp"

namespace platform::ui {

class View;

// Pictures a view shows that its state does not hold, such as a movie
// player's current frame: a screen snapshot asks the sources for each view
// it draws, and a source makes the picture only then. The toolkit cannot
// see the player, so the player adds its own source. Main thread only.
class SnapshotPictures {
public:
    // The picture a view shows now, or none when the source does not know
    // the view (or has nothing to show).
    using Source = std::function<std::shared_ptr<const Bitmap>(const View& view)>;
    static void add(Source source);

    // The first picture a source gives for the view.
    static std::shared_ptr<const Bitmap> pictureFor(const View& view);
    // Where a picture goes in an area: as large as fits whole, its sides
    // in proportion, centred (the rest of the area stays as it was).
    static Rect fitted(const Bitmap& picture, Rect area);
};

}  // namespace platform::ui
