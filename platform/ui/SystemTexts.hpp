#pragma once
#include <string>

namespace platform::ui {

// The texts the phone itself puts on the app's screens (the navigation
// bar's back button), in the language the app runs in: the first of the
// phone's preferred languages the app bundle is localised in, else the
// bundle's own localisation, else English. So a Chinese-only app shows
// 返回 on an English phone, as the phone does.
namespace system_texts {

// The system back button's title when the screen below has no title.
std::string back();
// The language the app runs in ("zh-Hans", "en").
std::string appLanguage();

}  // namespace system_texts
}  // namespace platform::ui
