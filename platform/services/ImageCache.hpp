#pragma once
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/Geometry.hpp"

namespace platform {

// The image loader's shared cache: decoded images in memory, the least
// recently used dropped past a bound of pixel bytes, and the fetched bytes
// as one file per address in one folder under the caches folder, named by
// the MD5 of the address. The memory side is for the main thread only; the
// file functions taking a folder may run on any thread.
// Clearing the disk empties that folder and nothing else: a folder that is
// empty, a root, the caches folder itself or anything outside it is refused.
class ImageCache {
public:
    static constexpr const char* kDefaultFolder = "com.matchday.ImageCache";
    // Decoded pixels kept in memory: about 600 list thumbnails of 160 x 90.
    static constexpr std::size_t kDefaultMemoryLimit = 32 * 1024 * 1024;

    static ImageCache& shared();

    // Caches/<kDefaultFolder> unless set otherwise.
    const std::filesystem::path& diskPath() const { return diskPath_; }
    void setDiskPath(std::filesystem::path path) { diskPath_ = std::move(path); }

    // Memory. An image larger than the whole bound is not kept.
    void storeImage(const std::string& key, ui::Image image);
    // The image and marks it recently used.
    std::optional<ui::Image> imageFromMemory(const std::string& key);
    bool hasImageInMemory(const std::string& key) const { return index_.count(key) > 0; }
    std::size_t memoryCount() const { return index_.size(); }
    std::size_t memoryBytes() const { return memoryBytes_; }
    std::size_t memoryLimit() const { return memoryLimit_; }
    void setMemoryLimit(std::size_t bytes);

    // Disk, in the cache's own folder when it is a safe one.
    bool storeImageData(const std::string& key, const std::string& bytes);
    bool hasImageOnDisk(const std::string& key) const;
    std::filesystem::path diskFile(const std::string& key) const { return fileIn(diskPath_, key); }
    // The folder to hand to the file functions below; empty when refused.
    // Judged once for a folder and caches folder, not for each picture:
    // judging resolves every component of both (a readlink each).
    std::filesystem::path safeDiskPath() const;

    static std::filesystem::path fileIn(const std::filesystem::path& folder, const std::string& key);
    // Writes the whole file through a temporary one and a rename, so a
    // reader never sees part of it; false on any failure (nothing left).
    static bool writeFile(const std::filesystem::path& folder, const std::string& key, const std::string& bytes);
    // The file's bytes; nothing when it is missing, unreadable or larger
    // than any picture may be.
    static std::optional<std::string> readFile(const std::filesystem::path& folder, const std::string& key);

    // Bytes of the files in the disk folder (0 when it is missing).
    std::uint64_t getSize() const;
    void clearMemory();
    // Removes every file of the disk folder; false when the folder is refused.
    bool clearDisk();
    // Removes files older than the maximum age; false when the folder is refused.
    bool cleanDisk();
    double maxCacheAgeSeconds = 7 * 24 * 3600;

    // Whether the disk folder is one the cache may empty.
    bool isSafeDiskPath() const;

    // What was asked, in order ("clearMemory", "clearDisk", "cleanDisk"), for tests.
    const std::vector<std::string>& calls() const { return calls_; }

    ImageCache();

private:
    using Entry = std::pair<std::string, ui::Image>;
    static std::size_t costOf(const ui::Image& image);
    void trimTo(std::size_t bytes);

    std::filesystem::path diskPath_;
    std::list<Entry> recent_;  // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::size_t memoryBytes_ = 0;
    std::size_t memoryLimit_ = kDefaultMemoryLimit;
    std::vector<std::string> calls_;
    // safeDiskPath's last judgement and what it judged.
    mutable std::filesystem::path judgedFolder_, judgedCaches_;
    mutable bool judged_ = false, judgedSafe_ = false;
};

}  // namespace platform
