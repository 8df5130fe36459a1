/*
 * Keeps one Storyboard per name, each holding factories for scenes by identifier, and builds view
 * controllers from those factories.
 */
#include "platform/ui/Storyboard.hpp"

#include <mutex>

namespace platform::ui {

Storyboard& Storyboard::named(const std::string& name) {
    // The map is allocated on the heap and never freed, so the returned references stay valid even
    // during static destruction. The first request for a name creates its board, and later
    // requests for that name return the same board.
    static auto* boards = new std::map<std::string, std::unique_ptr<Storyboard>>();
    auto& slot = (*boards)[name];
    if (!slot) slot.reset(new Storyboard(name));
    return *slot;
}

void Storyboard::registerScene(const std::string& identifier, Factory factory) {
    // Registering an identifier that is already present replaces its factory.
    factories_[identifier] = std::move(factory);
}

void Storyboard::unregister(const std::string& identifier) { factories_.erase(identifier); }

std::shared_ptr<ViewController> Storyboard::instantiateViewController(const std::string& identifier) const {
    auto it = factories_.find(identifier);
    // A missing identifier, an empty factory or a factory that returns null all give null.
    if (it == factories_.end() || !it->second) return nullptr;
    auto vc = it->second();
    if (!vc) return nullptr;
    // The identifier is stamped before awakeFromNib, so the controller can already read it there.
    vc->storyboardIdentifier = identifier;
    vc->awakeFromNib();
    return vc;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() const {
    // With no initial identifier set, there is no initial controller.
    return initial_.empty() ? nullptr : instantiateViewController(initial_);
}

}  // namespace platform::ui
