#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace platform {

// The image loader's shared cache: decoded images in memory and their
// bytes as files in one folder under the caches folder. Main thread only.
// Clearing the disk empties that folder and nothing else: a folder that is
// empty, a root, the caches folder itself or anything outside it is refused.
class ImageCache {
public:
    static constexpr const char* kDefaultFolder = "com.matchday.ImageCache";

    static ImageCache& shared();

    // Caches/<kDefaultFolder> unless set otherwise.
    const std::filesystem::path& diskPath() const { return diskPath_; }
    void setDiskPath(std::filesystem::path path) { diskPath_ = std::move(path); }

    // Keeps the image in memory and, when asked, its bytes on disk (named by
    // the MD5 of the key, never by the key itself).
    void storeImage(const std::string& key, const std::string& bytes, bool toDisk = true);
    bool hasImageInMemory(const std::string& key) const { return memory_.count(key) > 0; }
    bool hasImageOnDisk(const std::string& key) const;
    std::size_t memoryCount() const { return memory_.size(); }

    // Bytes of the files in the disk folder (0 when it is missing).
    std::uint64_t getSize() const;
    void clearMemory() {
        calls_.push_back("clearMemory");
        memory_.clear();
    }
    // Removes every file of the disk folder; false when the folder is refused.
    bool clearDisk();
    // Removes files older than the maximum age; false when the folder is refused.
    bool cleanDisk();
    double maxCacheAgeSeconds = 7 * 24 * 3600;

    // Whether the disk folder is one the cache may empty.
    bool isSafeDiskPath() const;

    // What was asked, in order ("clearMemory", "clearDisk", "cleanDisk"), for tests.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    std::filesystem::path diskFile(const std::string& key) const;

    std::filesystem::path diskPath_;
    std::map<std::string, std::string> memory_;
    std::vector<std::string> calls_;

public:
    ImageCache();
};

}  // namespace platform
