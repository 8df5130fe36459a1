#pragma once
#include <cstdint>
#include <string>

#include "core/models/MatchModel.hpp"
#include "platform/services/LocalNotifications.hpp"

// A match reminder: one local notification ten minutes before a kick-off,
// at second 0 of that minute in the device's local time. The platform's
// scheduler is the only list of reminders; a match is known by the
// "match_id" of a reminder's user info. A match without an id never gets
// a reminder and never matches one. Main thread only.
class MatchReminder {
public:
    static constexpr const char* kBodyFormat = "%@VS%@的比赛将于10分钟后开赛";
    static constexpr const char* kApsFormat = "%@VS%@的比赛将要开赛";
    static constexpr const char* kUrlFormat = "match/%@";
    static constexpr const char* kUrlKey = "url";
    static constexpr const char* kApsKey = "aps";
    static constexpr const char* kMatchIdKey = "match_id";
    // Badge, sound and alert.
    static constexpr int kNotificationTypes = 7;
    static constexpr double kLeadSeconds = 600;
    // A reminder is set only when the kick-off is strictly further away.
    static constexpr double kMinimumSecondsAhead = 630;

    enum class Outcome {
        Finished,   // the match is over: nothing is set or cancelled
        NoMatchId,  // the match has no id: nothing is set or cancelled
        Soon,       // kick-off within 630 s: minutesLeft says how soon
        Starting,   // kick-off reached while the match has not started
        Set,        // a reminder was scheduled
        Cancelled,  // every reminder of the match was cancelled
    };
    struct Result {
        Outcome outcome = Outcome::Finished;
        std::int64_t minutesLeft = 0;  // Soon only
    };

    // What a tap on the clock does: `wanted` is the clock's new selected
    // state (set when yes, cancel when no); `now` is Unix seconds.
    static Result toggle(const MatchModel& match, bool wanted, double now);

    // Kick-off minus 600 s, floored to the start of its minute in local
    // time, computed arithmetically (no text round trip).
    static double fireDate(double kickoff);
    // The notification for the match (its id must not be empty).
    static platform::LocalNotification make(const MatchModel& match);
    static bool isScheduled(const std::string& matchId);
    // Cancels every reminder of the match; the number cancelled.
    static std::size_t cancelAll(const std::string& matchId);

    // "<home>VS<away>的比赛将在<n>分钟后开赛" and its siblings.
    static std::string soonText(const MatchModel& match, std::int64_t minutes);
    static std::string bodyText(const MatchModel& match);
    static std::string apsText(const MatchModel& match);
};
