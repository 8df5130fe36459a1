// The screens the command driver opens by name. Each area adds its screen
// here as it arrives (the home tab, a video page, sign-in, settings, ...).
#include "app/CommandDriver.hpp"

#include "platform/foundation/Environment.hpp"
#include "screens/ScannerViewController.hpp"
#include "screens/WebViewController.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "core/util/Tools.hpp"
#include "platform/ui/Storyboard.hpp"

void CommandDriver::registerAppOpeners() {
    registerOpener({"browser", "the in-app browser at ARG (default: the first sample video's web page)",
                    [](const std::string& arg) -> std::shared_ptr<platform::ui::ViewController> {
                        auto page = WebViewController::allocWithRouterParams();
                        if (!page) return nullptr;
                        page->URL = arg.empty() ? platform::Environment::current().apiBaseUrl + "pages/video/101.html"
                                                : arg;
                        return page;
                    },
                    false});
    registerOpener({"scanner", "the QR code scanner",
                    [](const std::string&) {
                        return Tools::mainStoryboard().instantiateViewController(
                            ScannerViewController::kStoryboardIdentifier);
                    },
                    true});
    registerOpener({"downloads", "the downloads page",
                    [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
                        return DownLoadViewController::instantiate();
                    },
                    false});
}
