#pragma once
#include <chrono>
#include <future>

namespace testsupport {

// Holds back the replies of a scripted server until the test lets them go
// (or ends, or 20 s pass), so a test can change the app under a request in
// flight. Handlers on the server's threads call wait() on a copy of gate().
class HeldReplies {
public:
    HeldReplies() : gate_(release_.get_future().share()) {}
    ~HeldReplies() { letGo(); }
    HeldReplies(const HeldReplies&) = delete;
    HeldReplies& operator=(const HeldReplies&) = delete;

    class Gate {
    public:
        explicit Gate(std::shared_future<void> f) : future_(std::move(f)) {}
        void wait() const { future_.wait_for(std::chrono::seconds(20)); }

    private:
        std::shared_future<void> future_;
    };
    Gate gate() const { return Gate(gate_); }

    // Lets every held reply go, once.
    void letGo() {
        if (released_) return;
        released_ = true;
        release_.set_value();
    }

private:
    std::promise<void> release_;
    std::shared_future<void> gate_;
    bool released_ = false;
};

}  // namespace testsupport
