// The phone around the app: its network, its clock and its local notifications.
#include <algorithm>
#include <ctime>
#include <iterator>
#include <optional>
#include <utility>

#include "app/driver/CommandWords.hpp"
#include "app/driver/DriverCall.hpp"
#include "platform/foundation/PhoneClock.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/net/Reachability.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/services/NotificationCentre.hpp"
#include "platform/services/ShareSheet.hpp"
#include "platform/services/SharingKit.hpp"

using namespace command_words;

namespace {

// One line for a local notification: when it fires (local time), what it
// says and where it leads.
std::string notificationLine(std::optional<double> date, const std::string& body, const std::string& url) {
    std::string when = "at once";
    if (date) {
        auto t = static_cast<std::time_t>(*date);
        std::tm local{};
        char text[32];
        if (localtime_r(&t, &local) && std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local)) when = text;
    }
    std::string line = when + " \"" + body + "\"";
    if (!url.empty()) line += " (" + url + ")";
    return line;
}

std::string notificationLine(const platform::LocalNotification& n) {
    const auto* url = platform::find(n.userInfo, "url");
    return notificationLine(n.fireDate ? std::optional(n.fireDate->seconds) : std::nullopt, n.alertBody,
                            url && url->asString() ? *url->asString() : std::string());
}

// A centre entry: a local notification's line, a push's marked as one.
std::string notificationLine(const platform::NotificationCentre::Entry& e) {
    return (e.remote ? "push " : "") + notificationLine(e.date, e.text, e.path);
}

}  // namespace

namespace system_commands {

void network(DriverCall& call) {
    auto& w = call.w;
    using R = platform::Reachability;
    static const std::pair<const char*, std::optional<R::Status>> kinds[] = {
        {"wifi", R::ReachableViaWiFi}, {"cellular", R::ReachableViaWWAN}, {"none", R::NotReachable}, {"real", std::nullopt}};
    auto it = std::find_if(std::begin(kinds), std::end(kinds), [&](auto& k) { return w.size() == 2 && w[1] == k.first; });
    if (it == std::end(kinds)) return call.fail("network needs wifi, cellular, none or real");
    R::shared().setStatus(it->second);
    call.out() << "network: " << w[1] << std::endl;
    call.finish();
}

// What the phone holds: the pending notifications, and the notification
// centre's fired ones that were never opened (numbered for `fire`).
void notifications(DriverCall& call) {
    if (call.w.size() != 1) return call.fail("notifications takes nothing more");
    auto& center = platform::LocalNotifications::shared();
    auto& out = call.out();
    auto list = [&out](const char* heading, const auto& all, bool numbered) {
        out << heading << (all.empty() ? " (none)" : "") << "\n";
        for (std::size_t k = 0; k < all.size(); ++k)
            out << "  " << (numbered ? std::to_string(k + 1) : std::string("-")) << " " << notificationLine(all[k]) << "\n";
    };
    list("pending notifications:", center.scheduled(), false);
    list("in the notification centre:", platform::NotificationCentre::entries(), true);
    out << std::flush;
    call.finish();
}

// A tap on a notification in the notification centre opens the app with it.
void fire(DriverCall& call) {
    auto& w = call.w;
    long n = w.size() == 2 ? wholeNumber(w[1]) : -1;
    if (n < 1) return call.fail("fire needs the number of a notification in the notification centre (see notifications)");
    auto shown = platform::NotificationCentre::entries();
    if (n > static_cast<long>(shown.size()))
        return call.fail("the notification centre has no notification " + w[1] + " (see notifications)");
    call.out() << "opened: " << notificationLine(shown[static_cast<std::size_t>(n - 1)]) << std::endl;
    call.acted(platform::NotificationCentre::open(static_cast<std::size_t>(n - 1)), "the app is not there to open it");
}

// `clock forward SECONDS`: the phone's clock set forward; reminders and
// timers that fall due meanwhile come due by themselves.
void clock(DriverCall& call) {
    auto& w = call.w;
    double secs = w.size() == 3 && w[1] == "forward" ? seconds(w[2]) : -1;
    if (secs <= 0) return call.fail("clock needs forward and a number of seconds");
    auto& loop = platform::RunLoop::main();
    platform::PhoneClock::moveForward(secs);
    auto t = static_cast<std::time_t>(loop.now());
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    call.out() << "clock: " << text << std::endl;
    // What fell due fires before this turn ends.
    loop.after(0, [end = call.later()] {
        end.show();
        end.finish();
    });
}

// The person picks a target on the share sheet, or closes it: the sheet's
// button of that name is pressed (`tap N` on the outline does the same).
void share(DriverCall& call) {
    using K = platform::SharingKit;
    static const std::pair<const char*, int> kTargets[] = {
        {"weibo", K::ShareTypeSinaWeibo}, {"wechat", K::ShareTypeWeChatSession}, {"moments", K::ShareTypeWeChatTimeline},
        {"qq", K::ShareTypeQQ},           {"sms", K::ShareTypeSMS},              {"mail", K::ShareTypeMail},
        {"copy", K::ShareTypeCopy},
    };
    auto sheet = K::shared().sheet();
    auto& w = call.w;
    if (!sheet || !sheet->isVisible()) return call.fail("there is no share sheet open");
    if (w.size() != 2) return call.fail("share needs a target (weibo, wechat, moments, qq, sms, mail, copy) or cancel");
    if (w[1] == "cancel") return call.acted(sheet->pressButton(sheet->cancelButtonIndex()), "the sheet has no cancel");
    auto it = std::find_if(std::begin(kTargets), std::end(kTargets), [&](auto& t) { return w[1] == t.first; });
    if (it == std::end(kTargets))
        return call.fail("share needs a target (weibo, wechat, moments, qq, sms, mail, copy) or cancel");
    long index = sheet->indexOf(it->second);
    if (index < 0) return call.fail("the share sheet does not offer " + w[1]);
    bool ok = sheet->pressButton(index);
    if (ok) call.out() << "shared to " << w[1] << std::endl;
    call.acted(ok, "the share sheet took no touch");
}

// The person answers the outside authorisation the app asked for: the
// sharing kit's, else (through the app's handler of inbound addresses)
// WeChat's, Weibo's or QQ's sign-in.
void authorize(DriverCall& call) {
    auto& w = call.w;
    if (w.size() != 2 || (w[1] != "granted" && w[1] != "refused")) return call.fail("authorize needs granted or refused");
    bool granted = w[1] == "granted";
    auto& kit = platform::SharingKit::shared();
    if (kit.isAuthorizing()) {
        kit.finishAuthorize(granted ? platform::SharingKit::AuthSuccess : platform::SharingKit::AuthCancel);
        return call.acted(true, "");
    }
    std::string error;
    bool ok = CommandDriver::answerOutsideAuthorization(granted, error);
    call.acted(ok, error);
}

}  // namespace system_commands
