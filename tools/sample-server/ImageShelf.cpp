/*
 * Reads the folder's .png and .jpg files of at most kMaxFileBytes into a map keyed by file name
 * without extension, and looks pictures up by that key. A directory error ends the scan, keeping
 * what was read so far. Extensions match case-sensitively, so ".PNG" is skipped. When two files
 * share a stem, whichever is iterated later replaces the other.
 */
#include "tools/sample-server/ImageShelf.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sampleserver {

ImageShelf ImageShelf::load(const std::string& folder) {
    namespace fs = std::filesystem;
    ImageShelf shelf;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError) || it->file_size(sizeError) > kMaxFileBytes || sizeError) continue;
        auto extension = it->path().extension().string();
        std::string type = extension == ".png" ? "image/png" : extension == ".jpg" ? "image/jpeg" : "";
        if (type.empty()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        shelf.pictures_[it->path().stem().string()] = Picture{bytes.str(), type};
    }
    return shelf;
}

const ImageShelf::Picture* ImageShelf::find(const std::string& stem) const {
    auto it = pictures_.find(stem);
    return it == pictures_.end() ? nullptr : &it->second;
}

}  // namespace sampleserver
