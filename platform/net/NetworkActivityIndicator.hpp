#pragma once

namespace platform {

// The status-bar spinner: shown while enabled and at least one request of
// the HTTP client runs. Main thread only.
class NetworkActivityIndicator {
public:
    static NetworkActivityIndicator& shared();

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    int activityCount() const { return count_; }
    bool isVisible() const { return enabled_ && count_ > 0; }

    void incrementActivityCount() { ++count_; }
    // Never below zero.
    void decrementActivityCount() {
        if (count_ > 0) --count_;
    }

private:
    NetworkActivityIndicator() = default;
    bool enabled_ = false;
    int count_ = 0;
};

}  // namespace platform
