// The outline's names for screens without a title: the text a screen shows
// as its heading where it has one, else a short plain name from the table.
#include "app/driver/ScreenNames.hpp"

#include <typeindex>
#include <unordered_map>

#include "core/util/ScreenType.hpp"
#include "core/util/VideoDetailPage.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/ScreenOutline.hpp"
#include "screens/ScannerViewController.hpp"
#include "screens/WebViewController.hpp"
#include "screens/account/LoginViewController.hpp"
#include "screens/downloads/DownLoadViewController.hpp"
#include "screens/settings/PushSettingsViewController.hpp"
#include "screens/settings/SettingsViewController.hpp"
#include "screens/settings/ShareSettingsViewController.hpp"

namespace {

std::string nameOf(const platform::ui::ViewController& screen) {
    // The sign-in screen heads itself with its page's name (登录 or 注册).
    if (auto* login = dynamic_cast<const LoginViewController*>(&screen))
        if (login->titleView() && !login->titleView()->text.empty()) return login->titleView()->text;
    if (auto* page = dynamic_cast<const VideoDetailPage*>(&screen))
        return page->type == ScreenTypeMatchPage ? "match page" : "video page";
    static const std::unordered_map<std::type_index, const char*> kNames = {
        {typeid(LoginViewController), "sign-in"},
        {typeid(SettingsViewController), "settings"},
        {typeid(ShareSettingsViewController), "share settings"},
        {typeid(PushSettingsViewController), "push settings"},
        {typeid(ScannerViewController), "scanner"},
        {typeid(WebViewController), "browser"},
        {typeid(DownLoadViewController), "downloads"},
    };
    auto it = kNames.find(typeid(screen));
    return it == kNames.end() ? std::string() : it->second;
}

}  // namespace

void registerScreenNames() { platform::ui::ScreenOutline::setScreenNamer(nameOf); }
