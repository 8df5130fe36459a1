/*
 * Forwards every query and request to the application object's shared instance and holds no state
 * of its own, so an address opened through either one shows in the same list, and a scheme made
 * openable here is openable there.
 */
#include "platform/services/SystemUrlOpener.hpp"

#include "platform/ui/Application.hpp"

namespace platform {

SystemUrlOpener& SystemUrlOpener::shared() {
    static SystemUrlOpener opener;  // stateless: the application object keeps the record
    return opener;
}

bool SystemUrlOpener::canOpenURL(const std::string& address) const {
    return ui::Application::shared().canOpenURL(address);
}

bool SystemUrlOpener::openURL(const std::string& address) { return ui::Application::shared().openURL(address); }

const std::vector<std::string>& SystemUrlOpener::openedUrls() const {
    return ui::Application::shared().openedURLs();
}

void SystemUrlOpener::setCanOpenScheme(const std::string& scheme, bool canOpen) {
    ui::Application::shared().setCanOpenScheme(scheme, canOpen);
}

}  // namespace platform
