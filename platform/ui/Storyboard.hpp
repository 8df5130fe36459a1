#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/ViewController.hpp"

namespace platform::ui {

// Screens made by identifier. Each scene registers a factory that builds a
// fresh controller with its outlets; instantiating sets the controller's
// storyboard identifier and calls its awakeFromNib(). Registrations are
// the app's configuration and survive the reset between tests (a test
// may replace one; unregister() removes it).
class Storyboard {
public:
    using Factory = std::function<std::shared_ptr<ViewController>()>;

    // The storyboard of that name ("Main"), made on first use.
    static Storyboard& named(const std::string& name);
    static Storyboard& main() { return named("Main"); }

    void registerScene(const std::string& identifier, Factory factory);
    void unregister(const std::string& identifier);
    bool hasScene(const std::string& identifier) const { return factories_.count(identifier) > 0; }
    void setInitialScene(const std::string& identifier) { initial_ = identifier; }

    // None for an unknown identifier (the phone throws; this reports).
    std::shared_ptr<ViewController> instantiateViewController(const std::string& identifier) const;
    std::shared_ptr<ViewController> instantiateInitialViewController() const;
    template <typename T>
    std::shared_ptr<T> instantiate(const std::string& identifier) const {
        return std::dynamic_pointer_cast<T>(instantiateViewController(identifier));
    }

    const std::string& name() const { return name_; }

private:
    explicit Storyboard(std::string name) : name_(std::move(name)) {}
    std::string name_;
    std::string initial_;
    std::map<std::string, Factory> factories_;
};

}  // namespace platform::ui
