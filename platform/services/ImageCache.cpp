/*
 * Keeps decoded images in memory and fetched bytes on disk. The memory side is a list ordered by
 * use plus a map from key to list position. storeImage and trimTo keep memoryBytes_ equal to the
 * summed costOf of the entries and evict from the least recently used end. The static file
 * functions take a folder, normally from safeDiskPath on the main thread, so they can run
 * elsewhere. clearDisk and cleanDisk first require isSafeDiskPath, and every clear is recorded in
 * calls_.
 */
#include "platform/services/ImageCache.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/foundation/Digest.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/services/ImageDecoder.hpp"

namespace fs = std::filesystem;

namespace platform {

ImageCache& ImageCache::shared() { return sharedInstance<ImageCache>(); }

// The folder is fixed here from the caches folder of the environment current at construction.
// safeDiskPath judges it again if either changes.
ImageCache::ImageCache() : diskPath_(Environment::current().caches() / kDefaultFolder) {}

// Memory.

std::size_t ImageCache::costOf(const ui::Image& image) {
    // Pixels dominate; a named image costs a token amount so the count is bounded too.
    return image.pixels ? image.pixels->byteCount() + sizeof(ui::Bitmap) : sizeof(ui::Image);
}

void ImageCache::storeImage(const std::string& key, ui::Image image) {
    // An existing entry for the key is removed first, so a replacement never counts twice. If the
    // new image is too large for the bound, the key ends up absent.
    if (auto it = index_.find(key); it != index_.end()) {
        memoryBytes_ -= costOf(it->second->second);
        recent_.erase(it->second);
        index_.erase(it);
    }
    std::size_t cost = costOf(image);
    if (cost > memoryLimit_) return;
    // Evicts until the new cost fits. With a 32 MiB limit, 31 MiB held and a 2 MiB image, entries
    // go from the back until at most 30 MiB remain.
    trimTo(memoryLimit_ - cost);
    recent_.emplace_front(key, std::move(image));
    index_[key] = recent_.begin();
    memoryBytes_ += cost;
}

std::optional<ui::Image> ImageCache::imageFromMemory(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    // splice moves the node to the front without invalidating the iterator stored in index_.
    recent_.splice(recent_.begin(), recent_, it->second);
    return it->second->second;
}

void ImageCache::setMemoryLimit(std::size_t bytes) {
    memoryLimit_ = bytes;
    trimTo(bytes);
}

void ImageCache::trimTo(std::size_t bytes) {
    // Walks from the least recently used end, keeping the map and the byte count in step with the
    // list.
    while (memoryBytes_ > bytes && !recent_.empty()) {
        memoryBytes_ -= costOf(recent_.back().second);
        index_.erase(recent_.back().first);
        recent_.pop_back();
    }
}

void ImageCache::clearMemory() {
    calls_.push_back("clearMemory");
    recent_.clear();
    index_.clear();
    memoryBytes_ = 0;
}

// Disk.

fs::path ImageCache::fileIn(const fs::path& folder, const std::string& key) { return folder / md5Hex(key); }

bool ImageCache::writeFile(const fs::path& folder, const std::string& key, const std::string& bytes) {
    if (folder.empty()) return false;
    // pid and an atomic counter give each write its own temporary name, for example
    // "<digest>.tmp-1234-7". Concurrent writes of one key, from threads or processes, therefore
    // never share a temporary file.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    auto target = fileIn(folder, key);
    auto temporary = target;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            // The folder is made on the first write (or again after a clear), not checked on each.
            fs::create_directories(folder, ec);
            out.open(temporary, std::ios::binary | std::ios::trunc);
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // After close, a failed stream covers a second open failure, a short write or a failed
        // close; the partial temporary is then removed.
        if (!out) {
            fs::remove(temporary, ec);
            return false;
        }
    }
    // rename replaces any older file under the target name in one step. On failure, the temporary
    // is removed and false returned.
    fs::rename(temporary, target, ec);
    if (ec) fs::remove(temporary, ec);
    return !ec;
}

std::optional<std::string> ImageCache::readFile(const fs::path& folder, const std::string& key) {
    if (folder.empty()) return std::nullopt;
    std::ifstream in(fileIn(folder, key), std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // tellg at the end opened with ate gives the size. A negative value or one over the cap is
    // refused before any buffer is allocated.
    auto size = static_cast<std::streamoff>(in.tellg());
    if (size < 0 || static_cast<std::uint64_t>(size) > ImageLimits::kMaxBytes) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

fs::path ImageCache::safeDiskPath() const {
    auto caches = Environment::current().caches();
    // Judged again only when the folder or the caches folder differs from the last judgement.
    if (!judged_ || judgedFolder_ != diskPath_ || judgedCaches_ != caches) {
        judgedSafe_ = isSafeDiskPath();
        judgedFolder_ = diskPath_;
        judgedCaches_ = std::move(caches);
        judged_ = true;
    }
    return judgedSafe_ ? diskPath_ : fs::path();
}

bool ImageCache::storeImageData(const std::string& key, const std::string& bytes) {
    return writeFile(safeDiskPath(), key, bytes);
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
    // weakly_canonical resolves what exists of the path. A folder that resolves to a root is
    // refused.
    if (ec || folder == folder.root_path()) return false;
    auto caches = fs::weakly_canonical(Environment::current().caches(), ec);
    if (ec || caches.empty() || folder == caches) return false;
    auto rel = folder.lexically_relative(caches);
    // Only a folder strictly inside caches passes. With caches /c, /c/img gives "img", which
    // passes, while /c/../x resolves to /x and gives "../x", which is refused.
    return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

std::uint64_t ImageCache::getSize() const {
    std::uint64_t total = 0;
    std::error_code ec;
    if (!fs::is_directory(diskPath_, ec)) return 0;
    // Counts files in subfolders too. An iteration error stops the walk and returns what was
    // summed so far; a file whose size cannot be read adds nothing.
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
    // Each entry of the folder is removed, the folder itself kept, and removal errors ignored. The
    // call still returns true.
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
    // The age is converted from double seconds to the file clock's duration, so a fractional
    // maxCacheAgeSeconds is honoured.
    auto maxAge = std::chrono::duration_cast<fs::file_time_type::duration>(
        std::chrono::duration<double>(maxCacheAgeSeconds));
    for (auto it = fs::directory_iterator(diskPath_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code timeError;
        auto written = it->last_write_time(timeError);
        // An entry whose write time cannot be read is kept.
        if (!timeError && now - written > maxAge) fs::remove_all(it->path(), timeError);
    }
    return true;
}

}  // namespace platform
