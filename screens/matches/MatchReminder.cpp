/*
 * Builds, finds and cancels the local notifications that remind of a match's kick-off, with the
 * platform scheduler as the only store. toggle is the entry point for a clock tap: it rejects
 * finished matches, kick-offs too near and matches without an id, then either schedules the
 * notification built by make or cancels through cancelAll. make puts the match id in the user
 * info, and that id is how isScheduled and cancelAll later find the reminder again.
 */
#include "screens/matches/MatchReminder.hpp"

#include <cmath>
#include <ctime>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Strings.hpp"
#include "platform/services/RemoteNotifications.hpp"

using platform::LocalNotification;
using platform::LocalNotifications;

namespace {

// Kick-offs far outside any calendar are held where time_t and the
// calendar functions still work.
constexpr double kFarTime = 1e12;

// A reminder without a string match id yields the empty string; isScheduled and cancelAll return
// early on an empty id, so such reminders are never matched.
std::string matchIdOf(const LocalNotification& n) {
    auto v = platform::find(n.userInfo, MatchReminder::kMatchIdKey);
    if (!v || !v->isString()) return "";
    return *v->asString();
}

}  // namespace

std::string MatchReminder::soonText(const MatchModel& match, std::int64_t minutes) {
    return match.home() + "VS" + match.away() + "的比赛将在" + std::to_string(minutes) + "分钟后开赛";
}

std::string MatchReminder::bodyText(const MatchModel& match) {
    return match.home() + "VS" + match.away() + "的比赛将于10分钟后开赛";
}

std::string MatchReminder::apsText(const MatchModel& match) {
    return match.home() + "VS" + match.away() + "的比赛将要开赛";
}

// A non-finite kick-off becomes 0, and the lead-adjusted time is clamped to ±1e12 before flooring,
// so the cast to time_t and localtime_r stay in range.
double MatchReminder::fireDate(double kickoff) {
    if (!std::isfinite(kickoff)) kickoff = 0;
    double t = std::floor(std::fmax(-kFarTime, std::fmin(kFarTime, kickoff - kLeadSeconds)));
    std::time_t whole = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&whole, &local);
    // The local wall-clock time's seconds (offsets may hold odd seconds).
    const long long wall = static_cast<long long>(whole) + local.tm_gmtoff;
    // The remainder is taken on local wall-clock seconds. Example: wall 1000005 gives 45, so the
    // result is t - 45. A negative wall of -5 gives -5 here, then 55 below, still stepping back to
    // the start of the minute.
    long long seconds = wall % 60;
    if (seconds < 0) seconds += 60;
    return t - static_cast<double>(seconds);
}

LocalNotification MatchReminder::make(const MatchModel& match) {
    LocalNotification n;
    n.alertBody = bodyText(match);
    // The kick-off is the match's strtotime text read as Unix seconds.
    n.fireDate = platform::Date{fireDate(platform::strings::doubleValue(match.strtotime()))};
    n.timeZone = LocalNotifications::systemTimeZoneName();
    n.soundName = platform::kLocalNotificationDefaultSoundName;
    n.userInfo[kUrlKey] = "match/" + match.match_id();
    n.userInfo[kApsKey] = apsText(match);
    n.userInfo[kMatchIdKey] = match.match_id();
    return n;
}

bool MatchReminder::isScheduled(const std::string& matchId) {
    if (matchId.empty()) return false;
    for (const auto& n : LocalNotifications::shared().scheduled())
        if (matchIdOf(n) == matchId) return true;
    return false;
}

// Every scheduled reminder carrying the id is cancelled, so repeated sets for one match all go at
// once.
std::size_t MatchReminder::cancelAll(const std::string& matchId) {
    if (matchId.empty()) return 0;
    auto& scheduler = LocalNotifications::shared();
    std::size_t count = 0;
    for (const auto& n : scheduler.scheduled()) {
        if (matchIdOf(n) != matchId) continue;
        scheduler.cancel(n);
        ++count;
    }
    return count;
}

// Checks run in order: status 0 means finished, then time left, then the id. !(left > 630) also
// catches NaN. Examples: left 300 gives Soon with 5 minutes, left exactly 630 gives Soon with 10,
// and left 0, negative or NaN gives Starting.
MatchReminder::Result MatchReminder::toggle(const MatchModel& match, bool wanted, double now) {
    if (match.match_status() == 0) return {Outcome::Finished};
    const double left = platform::strings::doubleValue(match.strtotime()) - now;
    if (!(left > kMinimumSecondsAhead)) {
        if (left > 0) return {Outcome::Soon, static_cast<std::int64_t>(left) / 60};
        return {Outcome::Starting};
    }
    if (match.match_id().empty()) return {Outcome::NoMatchId};
    if (!wanted) {
        cancelAll(match.match_id());
        return {Outcome::Cancelled};
    }
    // Set does not look at isScheduled, so each call adds one more notification. On system version
    // 8.0 or later the notification types are registered before scheduling.
    if (platform::strings::doubleValue(platform::Environment::current().systemVersion) >= 8.0)
        platform::RemoteNotifications::shared().registerUserNotificationSettings(kNotificationTypes, {});
    LocalNotifications::shared().schedule(make(match));
    return {Outcome::Set};
}
