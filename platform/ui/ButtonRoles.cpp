/*
 * Maps a picture-only button's image name to the role word given to it by a lookup in a fixed
 * table, and names a fetched picture's role by whether it is drawn round.
 */
#include "platform/ui/ButtonRoles.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform::ui {

std::string buttonRole(const std::string& imageName) {
    // The app's picture-only buttons; a pressed variant reads the same.
    static const std::pair<const char*, const char*> kRoles[] = {
        {"btn_R", "back"},
        {"btn_share", "share"},
        {"btn_fenxiangTVd", "watch later"},
        {"btn_scan", "scan"},
        {"btn_clock", "clock"},
        {"btn_play", "play"},
        // The movie player's own controls.
        {"MPPlayButton", "play"},
        {"MPPauseButton", "pause"},
        {"btn_setting", "settings"},
        {"btn_comment", "comments"},
        {"btn_history", "history"},
        {"btn_live", "live"},
        {"btn_xiaTVd", "download"},
        {"btn_close", "close"},
        {"btn_me", "me"},
        {"btn_privacy", "privacy"},
        {"btn_sina", "Weibo"},
        {"btn_qq", "QQ"},
        {"btn_weixin", "WeChat"},
        {"btn_danmu", "comment overlay"},
        {"btn_tv", "TV"},
        {"iconWebBack", "back"},
        {"iconWebForward", "forward"},
        {"iconWebRefresh", "reload"},
        {"iconWebStop", "stop"},
        {"iconWebMore", "more"},
    };
    std::string name = imageName;
    // "_pressed" is 8 characters long; dropping it makes a pressed image share the role of its
    // plain name.
    if (name.ends_with("_pressed")) name.resize(name.size() - 8);
    // A linear search over the table: the first exact, case-sensitive match wins, and no match
    // gives an empty string.
    auto it = std::find_if(std::begin(kRoles), std::end(kRoles), [&](auto& r) { return name == r.first; });
    return it == std::end(kRoles) ? std::string() : it->second;
}

std::string fetchedPictureRole(bool round) { return round ? "avatar" : "picture"; }

}  // namespace platform::ui
