#pragma once
#include <string>

namespace platform {

// The usage-analytics client: started once with the application key.
class Analytics {
public:
    static Analytics& shared();
    void startWithAppKey(const std::string& appKey);
    bool isStarted() const { return started_; }
    int startCount() const { return startCount_; }

private:
    bool started_ = false;
    int startCount_ = 0;
};

}  // namespace platform
