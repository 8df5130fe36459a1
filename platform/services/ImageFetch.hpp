#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.hpp"

namespace platform {

// The bytes of one picture fetched on the shared network thread: http and
// https only (redirects too), 2xx only, at most ImageLimits::kMaxBytes.
// done runs on the main loop, once, unless cancel() came first.
class ImageFetch {
public:
    struct Result {
        bool ok = false;
        Error error;  // when !ok
        std::string bytes;
    };
    using Done = std::function<void(Result)>;

    // Seconds without progress (or to connect) before the fetch fails.
    static constexpr double kTimeoutSeconds = 15;
    // Seconds the whole fetch may take, however steadily the bytes come:
    // a thumbnail of tens of KB needs a few.
    static constexpr double kDeadlineSeconds = 60;

    static std::shared_ptr<ImageFetch> start(const std::string& url, Done done,
                                             double deadlineSeconds = kDeadlineSeconds);
    void cancel();
    ~ImageFetch();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::uint64_t transferId_ = 0;
    std::uint64_t engineGeneration_ = 0;
};

}  // namespace platform
