#pragma once
#include <string>

namespace platform {

// A page address to load, as the web view is asked for it.
struct URLRequest {
    std::string url;
    double timeoutInterval = 60;  // seconds without progress before the load fails

    bool empty() const { return url.empty(); }
    const std::string& absoluteString() const { return url; }
    bool operator==(const URLRequest&) const = default;
};

}  // namespace platform
