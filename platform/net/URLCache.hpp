#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace platform {

// The process's shared URL cache: its capacities, and the responses kept
// by address (bodies only) so that clearing them can be observed.
struct URLCache {
    std::uint64_t memoryCapacity = 0;
    std::uint64_t diskCapacity = 0;
    std::filesystem::path diskPath;  // empty: the default location

    void storeCachedResponse(const std::string& url, std::string body) { responses_[url] = std::move(body); }
    bool hasCachedResponse(const std::string& url) const { return responses_.count(url) > 0; }
    std::size_t cachedResponseCount() const { return responses_.size(); }
    void removeAllCachedResponses() { responses_.clear(); }

    static std::shared_ptr<URLCache> shared();
    static void setShared(std::shared_ptr<URLCache> cache);

private:
    std::map<std::string, std::string> responses_;
};

}  // namespace platform
