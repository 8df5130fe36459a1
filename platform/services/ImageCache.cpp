#include "platform/services/ImageCache.hpp"

#include <fstream>
#include <system_error>

#include "platform/foundation/Digest.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/SharedInstance.hpp"

namespace fs = std::filesystem;

namespace platform {

ImageCache& ImageCache::shared() { return sharedInstance<ImageCache>(); }

ImageCache::ImageCache() : diskPath_(Environment::current().caches() / kDefaultFolder) {}

fs::path ImageCache::diskFile(const std::string& key) const { return diskPath_ / md5Hex(key); }

void ImageCache::storeImage(const std::string& key, const std::string& bytes, bool toDisk) {
    memory_[key] = bytes;
    if (!toDisk || !isSafeDiskPath()) return;
    std::error_code ec;
    fs::create_directories(diskPath_, ec);
    std::ofstream out(diskFile(key), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool ImageCache::hasImageOnDisk(const std::string& key) const {
    std::error_code ec;
    return fs::is_regular_file(diskFile(key), ec);
}

bool ImageCache::isSafeDiskPath() const {
    if (diskPath_.empty() || !diskPath_.is_absolute()) return false;
    std::error_code ec;
    // Symbolic links and ".." are resolved before the folder is judged.
    auto folder = fs::weakly_canonical(diskPath_, ec);
    if (ec || folder == folder.root_path()) return false;
    auto caches = fs::weakly_canonical(Environment::current().caches(), ec);
    if (ec || caches.empty() || folder == caches) return false;
    auto rel = folder.lexically_relative(caches);
    return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

std::uint64_t ImageCache::getSize() const {
    std::uint64_t total = 0;
    std::error_code ec;
    if (!fs::is_directory(diskPath_, ec)) return 0;
    for (auto it = fs::recursive_directory_iterator(diskPath_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            auto size = it->file_size(sizeError);
            if (!sizeError) total += size;
        }
    }
    return total;
}

bool ImageCache::clearDisk() {
    calls_.push_back("clearDisk");
    if (!isSafeDiskPath()) return false;
    std::error_code ec;
    if (!fs::is_directory(diskPath_, ec)) return true;
    for (auto it = fs::directory_iterator(diskPath_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
    return true;
}

bool ImageCache::cleanDisk() {
    calls_.push_back("cleanDisk");
    if (!isSafeDiskPath()) return false;
    std::error_code ec;
    if (!fs::is_directory(diskPath_, ec)) return true;
    auto now = fs::file_time_type::clock::now();
    auto maxAge = std::chrono::duration_cast<fs::file_time_type::duration>(
        std::chrono::duration<double>(maxCacheAgeSeconds));
    for (auto it = fs::directory_iterator(diskPath_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code timeError;
        auto written = it->last_write_time(timeError);
        if (!timeError && now - written > maxAge) fs::remove_all(it->path(), timeError);
    }
    return true;
}

}  // namespace platform
