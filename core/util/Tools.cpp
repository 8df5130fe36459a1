/*
 * Gathers stateless helpers that glue screens, settings, network calls and storage together.
 * Screens come from the main storyboard, with a placeholder registered when the video page scene
 * is missing. Settings and cookies go through AppConfig. Server calls go through the shared
 * APIClient, and their callbacks turn replies into toasts, notifications or stored flags. A small
 * UTF-8 decoder feeds convertToInt's UTF-16 byte count.
 */
#include "core/util/Tools.hpp"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "core/net/APIClient.hpp"
#include "core/net/ApiReply.hpp"
#include "core/store/AppConfig.hpp"
#include "core/store/DatabaseManager.hpp"
#include "core/store/ProductWebDomain.hpp"
#include "core/store/UserModel.hpp"
#include "core/util/DateFormat.hpp"
#include "core/util/LocalizedStrings.hpp"
#include "core/util/StringExtensions.hpp"
#include "core/util/VideoCacheLayout.hpp"
#include "core/util/VideoDetailPlaceholder.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/Reachability.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Storyboard.hpp"
#include "platform/ui/Toast.hpp"
#include "platform/ui/Window.hpp"

namespace fs = std::filesystem;

namespace {

constexpr double kWatchLaterToastDelay = 1.5;
constexpr long kShanghaiOffsetSeconds = 8 * 3600;  // no daylight saving since 1991

// The scene, or the placeholder screen registered in its place until the real one exists.
template <class Placeholder>
std::shared_ptr<platform::ui::ViewController> sceneOrPlaceholder(const std::string& identifier) {
    auto& storyboard = Tools::mainStoryboard();
    // Registering only when absent means a real scene registered earlier always wins, and the
    // placeholder is registered at most once.
    if (!storyboard.hasScene(identifier)) {
        storyboard.registerScene(identifier, [] { return std::make_shared<Placeholder>(); });
    }
    return storyboard.instantiateViewController(identifier);
}

// The keys written here are the ones cookieFrom reads back in loadCookies.
platform::Value cookieValue(const platform::CookieStore::Cookie& c) {
    return platform::Dictionary{{"name", c.name},       {"value", c.value},   {"domain", c.domain},
                                {"path", c.path},       {"expires", c.expires}, {"secure", c.secure},
                                {"httpOnly", c.httpOnly}};
}

// Non-text fields read as empty text. A cookie without a name or domain is dropped, a missing path
// becomes "/", and absent expires, secure or httpOnly keep the Cookie's own defaults.
std::optional<platform::CookieStore::Cookie> cookieFrom(const platform::Value& v) {
    const auto* d = v.asDictionary();
    if (!d) return std::nullopt;
    auto text = [&](const char* key) {
        const auto* x = platform::find(*d, key);
        return x && x->asString() ? *x->asString() : std::string();
    };
    platform::CookieStore::Cookie c;
    c.name = text("name");
    c.value = text("value");
    c.domain = text("domain");
    c.path = text("path");
    if (c.name.empty() || c.domain.empty()) return std::nullopt;
    if (c.path.empty()) c.path.assign(1, '/');  // not = "/": GCC 12 warns wrongly (-Wrestrict)
    if (const auto* x = platform::find(*d, "expires")) c.expires = x->doubleValue();
    if (const auto* x = platform::find(*d, "secure")) c.secure = x->boolValue();
    if (const auto* x = platform::find(*d, "httpOnly")) c.httpOnly = x->boolValue();
    return c;
}

// One code point from UTF-8; an invalid byte reads as U+FFFD.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the count of continuation bytes. 9 marks a byte that cannot
    // start a sequence, such as a stray continuation byte.
    std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 0) {
        ++i;
        return c;
    }
    // Only the lead byte is consumed, so a cut-off sequence's remaining continuation bytes each
    // decode to U+FFFD on later calls.
    if (extra == 9 || i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    std::uint32_t cp = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    return cp > 0x10FFFF ? 0xFFFD : cp;
}

// Counts the non-zero low and high bytes of one 16-bit unit: 0x0041 gives 1, 0x4E2D gives 2,
// 0xDE00 gives 1.
int nonZeroBytes(std::uint32_t unit) { return ((unit & 0xFF) != 0) + ((unit >> 8) != 0); }

}  // namespace

std::shared_ptr<VideoDetailPage> Tools::setVideoPlayControllerWithVideoId(const std::string& videoId,
                                                                        const std::string& matchId,
                                                                        const std::string& previewUrl) {
    auto screen = sceneOrPlaceholder<VideoDetailPlaceholder>(VideoDetailPage::kStoryboardIdentifier);
    // Gives null when the scene registered under the identifier is not a VideoDetailPage.
    auto page = std::dynamic_pointer_cast<VideoDetailPage>(screen);
    if (!page) return nullptr;
    page->video_id = videoId;
    page->preview_url = previewUrl;
    page->match_id = matchId;
    screen->hidesBottomBarWhenPushed = true;
    return page;
}

void Tools::showHUDView(const std::shared_ptr<platform::ui::View>& view, const std::string& text, double delay) {
    // The toast appears at once, animated; without text it stays in its default busy mode until
    // hidden.
    auto toast = platform::ui::Toast::show(view, true);
    if (!text.empty()) {
        toast->mode = platform::ui::Toast::Mode::Text;
        toast->setDetailsLabelText(text);
    }
    toast->hide(true, delay);
}

bool Tools::isLogin() { return UserModel::sharedUser().isSignedIn(); }

UserModel& Tools::user() { return UserModel::sharedUser(); }

void Tools::showLoginViewControllerFromViewController(const std::shared_ptr<platform::ui::ViewController>& from) {
    // Nothing happens without a presenting screen or when the sign-in scene cannot be made.
    if (!from) return;
    // The sign-in screen registers itself in the main storyboard at start-up.
    auto login = mainStoryboard().instantiateViewController(kLoginStoryboardIdentifier);
    if (!login) return;
    from->presentViewController(navigationController(login), true);
}

std::shared_ptr<platform::ui::NavigationController> Tools::navigationController(
    const std::shared_ptr<platform::ui::ViewController>& root) {
    return platform::ui::NavigationController::withRoot(root);
}

platform::ui::Storyboard& Tools::mainStoryboard() { return platform::ui::Storyboard::main(); }

// Example: automatic play on, Wi-Fi-only on, and a mobile network (status 1) gives false. With
// Wi-Fi-only off, the network is not queried at all.
bool Tools::shouldAutoPlay() {
    if (!isAutoPlayVideo()) return false;
    if (!onlyPlayVideoWithWifi()) return true;
    return getNetworkStatus() == platform::Reachability::ReachableViaWiFi;
}

bool Tools::isAutoPlayVideo() { return AppConfig::sharedInstance().boolForKey("AutomaticPlay"); }
bool Tools::onlyPlayVideoWithWifi() { return AppConfig::sharedInstance().boolForKey("OnlyPlayWithWifi"); }

std::int64_t Tools::getNetworkStatus() { return platform::Reachability::shared().currentStatusForHost(kProbeHost); }

void Tools::addSeeLaterVideoWithVideoID(const std::string& videoId, const std::shared_ptr<platform::ui::View>& view,
                                        bool showHud) {
    // The view is held weakly, so the request never keeps a closed screen alive.
    std::weak_ptr<platform::ui::View> weakView = view;
    auto toast = [weakView](const std::string& text) {
        // A view that has gone away has nobody to tell.
        if (auto v = weakView.lock()) showHUDView(v, text, kWatchLaterToastDelay);
    };
    APIClient::sharedClient().POST(
        "index.php?c=zvnoFour&a=addWatchLaterVideo", {{"video_id", videoId}},
        [toast, showHud](const platform::RequestOperation&, const nlohmann::json& json) {
            ApiReply reply(json);
            // Only status 200 counts as success, and "addSeeLater" is posted then whether or not
            // the toast is shown. Any other status shows the server's message after passing it
            // through LocalizedStrings.
            if (reply.status() == 200) {
                if (showHud) toast(kSeeLaterAddedText);
                platform::NotificationCenter::defaultCenter().post("addSeeLater");
            } else {
                toast(LocalizedStrings::lookup(reply.message()));
            }
        },
        [toast](const platform::RequestOperation&, const platform::Error& error) { toast(error.description); });
}

std::string Tools::getPathOfVideoCacheWithVideoId(const std::string& videoId, platform::Error* error) {
    fs::path folder = VideoCacheLayout::root();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // Creation failure does not stop the call: the path is still computed and returned.
        fs::create_directories(folder, ec);
        if (ec && error) *error = platform::Error{platform::kPosixErrorDomain, ec.value(), ec.message()};
    }
    auto record = DatabaseManager::sharedDatabaseManager().getRecordWithVideoId(videoId);
    // Without a download record the path is built as for an HLS download.
    return VideoCacheLayout::path(videoId, record ? record->type() : DownloadTypeHLS).string();
}

bool Tools::isVideoExist(const std::string& videoId) {
    std::error_code ec;
    // Folder errors are ignored here, so only the presence of the video's own path counts.
    return fs::exists(getPathOfVideoCacheWithVideoId(videoId), ec);
}

void Tools::isVerifyThrough() {
    APIClient::sharedClient().GET(
        "index.php?c=zvnoFour&a=isSaleing", {{"version", getAppVersion()}},
        [](const platform::RequestOperation&, const nlohmann::json& reply) {
            // Replies that are not a non-empty object, or whose "data" is missing or not text,
            // leave "isVerify" as it was.
            if (!reply.is_object() || reply.empty()) return;
            auto data = reply.find("data");
            if (data == reply.end() || !data->is_string()) return;
            const auto& text = data->get_ref<const std::string&>();
            if (text == "1") {
                AppConfig::sharedInstance().setValue(platform::Value(true), "isVerify");
            } else if (text == "2") {
                AppConfig::sharedInstance().setValue(platform::Value(false), "isVerify");
            }
        },
        [](const platform::RequestOperation&, const platform::Error&) {});
}

void Tools::saveCookies() {
    const std::string domain = ProductWebDomain::current();
    platform::Array kept;
    // Only cookies whose domain matches the product's web domain are kept. The stored list
    // replaces the previous one, and an empty list still overwrites it.
    for (const auto& c : platform::CookieStore::shared().cookies()) {
        if (ProductWebDomain::cookieDomainMatches(c.domain, domain)) kept.push_back(cookieValue(c));
    }
    std::string xml = platform::plist::toXml(platform::Value(std::move(kept)));
    // The list is stored as XML property list bytes, which is the form loadCookies parses back.
    AppConfig::sharedInstance().setValue(platform::Value(platform::Data(xml.begin(), xml.end())), "sessionCookies");
}

void Tools::loadCookies() {
    auto stored = AppConfig::sharedInstance().valueForKey("sessionCookies");
    if (!stored || !stored->asData()) return;
    const auto& bytes = *stored->asData();
    auto list = platform::plist::parse(std::string(bytes.begin(), bytes.end()));
    if (!list || !list->asArray()) return;
    for (const auto& v : *list->asArray()) {
        // Entries cookieFrom rejects are skipped, and every other one is set in the shared cookie
        // store.
        if (auto c = cookieFrom(v)) platform::CookieStore::shared().setCookie(*c);
    }
}

std::optional<std::string> Tools::dictionaryOrArrayToJsonString(const nlohmann::json& object) {
    if (!object.is_object() && !object.is_array()) return std::nullopt;
    try {
        // Output uses a two-space indent, keeps non-ASCII characters as they are, and with the
        // strict handler throws on invalid UTF-8, which the catch turns into no result.
        return object.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // text that is not UTF-8
    }
}

std::string Tools::formatterDate(const std::string& unixTime, const std::string& pattern) {
    return DateFormat::format(platform::strings::doubleValue(unixTime), pattern);
}

std::string Tools::todayZoneSH() {
    // A fixed offset of +8 hours is added to the current time instead of using a time zone
    // database.
    return DateFormat::format(platform::RunLoop::main().now(), "YYYY-MM-dd", kShanghaiOffsetSeconds);
}

std::int32_t Tools::convertToInt(const std::string& utf8) {
    std::int64_t count = 0;
    // Example: "a中😀" counts 1 + 2 + 3 = 6. U+1F600 becomes the units 0xD83D (two non-zero bytes)
    // and 0xDE00 (one).
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = nextCodePoint(utf8, i);
        if (cp < 0x10000) {
            count += nonZeroBytes(cp);
        } else {
            cp -= 0x10000;
            count += nonZeroBytes(0xD800 + (cp >> 10)) + nonZeroBytes(0xDC00 + (cp & 0x3FF));
        }
    }
    // The sum is kept in 64 bits and clamped, so very long texts give INT32_MAX instead of
    // wrapping.
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
}

std::string Tools::getAppVersion() { return platform::Environment::current().shortVersion(); }
std::string Tools::appDisplayName() { return platform::Environment::current().displayName(); }
platform::Size Tools::deviceLogicPix() { return platform::Environment::current().screenSize; }
void Tools::setLoginWay(std::int32_t) {}

std::shared_ptr<platform::ui::ViewController> Tools::currentViewController() {
    auto window = platform::ui::Application::shared().keyWindow();
    // Without a key window the result is null.
    return window ? window->topViewController() : nullptr;
}
