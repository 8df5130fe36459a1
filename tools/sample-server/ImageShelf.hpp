#pragma once

#include <map>
#include <string>

namespace sampleserver {

// The sample pictures (thumbnails, logos, avatars) of the data folder's
// "images" folder, made by scripts/make-sample-images.sh, read once at
// start-up and served by name without extension, whichever extension the
// address has: "/img/thumb-101.jpg" and "/img/thumb-101.png" are the same
// picture, sent with its own content type.
class ImageShelf {
public:
    struct Picture {
        std::string bytes;
        std::string contentType;  // image/png or image/jpeg
    };

    // Files over this size or of another kind are skipped.
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

    // An absent folder gives an empty shelf.
    static ImageShelf load(const std::string& folder);

    // The picture named `stem`, or nullptr.
    const Picture* find(const std::string& stem) const;
    std::size_t size() const { return pictures_.size(); }

private:
    std::map<std::string, Picture> pictures_;
};

}  // namespace sampleserver
