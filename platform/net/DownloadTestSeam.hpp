#pragma once
#include <filesystem>
#include <functional>

namespace platform::download {

// For tests only, not part of the download interface: reaches moments of a
// transfer that no public call can wait for.
class TestSeam {
public:
    // Runs on the downloads' network thread right after a completed
    // download has been renamed to `target` and before its end is posted
    // to the main loop. Empty: nothing runs (the default).
    using AfterRename = std::function<void(const std::filesystem::path& target)>;
    static void setAfterRename(AfterRename hook);

private:
    friend class Transfer;
    static void afterRename(const std::filesystem::path& target);
};

}  // namespace platform::download
