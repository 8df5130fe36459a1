#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

// The process's shared URL cache: only its capacities matter to the app.
struct URLCache {
    std::uint64_t memoryCapacity = 0;
    std::uint64_t diskCapacity = 0;
    std::filesystem::path diskPath;  // empty: the default location

    static std::shared_ptr<URLCache> shared();
    static void setShared(std::shared_ptr<URLCache> cache);
};

}  // namespace platform
