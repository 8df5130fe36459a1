/*
 * Turns matches.json, whose days are offsets from today, into dated match lists for a given
 * moment. fromJson checks the shape once and keeps the raw days, and every request re-derives
 * dates, kick-offs and status through patched, so nothing depends on a stored clock. daysAt
 * patches each match, files it under the local day its kick-off falls on, and sorts days and
 * matches by time. page slices those days into the app's pages, while source and match find
 * entries by id by scanning the raw data. Without setAnchor, relative kick-offs follow each
 * request's clock.
 */
#include "tools/sample-server/MatchCalendar.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

namespace sampleserver {

namespace {

// localtime_r is the reentrant form, so concurrent requests do not share one static tm.
std::tm localTm(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Local midnight `offset` days from the day of `now` (mktime copes with DST).
std::time_t midnight(std::time_t now, int offset) {
    std::tm tm = localTm(now);
    tm.tm_mday += offset;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // tm_isdst -1 lets mktime decide whether DST applies on the target day, and mktime normalises
    // an overflowing tm_mday: the 31st plus 1 becomes the 1st of the next month.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Like midnight, but at hour:minute of the day `offset` days away; e.g. offset -1 with 20:30 gives
// yesterday at 20:30 local time.
std::time_t atClock(std::time_t now, int offset, int hour, int minute) {
    std::tm tm = localTm(now);
    tm.tm_mday += offset;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Element `i` as text, or `fallback` when the value is not an array, is too short or holds a
// non-string there; e.g. ["2"] at i 1 gives the fallback.
std::string textAt(const nlohmann::json& list, std::size_t i, const char* fallback) {
    if (list.is_array() && i < list.size() && list[i].is_string()) return list[i].get<std::string>();
    return fallback;
}

}  // namespace

// Zero-padded so that text order matches date order, which page relies on when it compares dates
// with the cursor.
std::string MatchCalendar::dateText(std::time_t t) {
    std::tm tm = localTm(t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string MatchCalendar::timeText(std::time_t t) {
    std::tm tm = localTm(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return buf;
}

// Checks only what later code reads without guarding: each day's integer offset and matches list,
// and each match's text id and a usable kick-off. The first failure sets `error` and returns
// nothing; on success the days are kept as given.
std::optional<MatchCalendar> MatchCalendar::fromJson(const nlohmann::json& doc, std::string& error) {
    MatchCalendar cal;
    if (!doc.is_object() || !doc.contains("days") || !doc["days"].is_array()) {
        error = "matches.json: expected {\"days\": [...]}";
        return std::nullopt;
    }
    // At least one day per page: 0 or a negative value becomes 1.
    cal.daysPerPage_ = std::max(1, doc.value("days_per_page", 3));
    for (const auto& day : doc["days"]) {
        if (!day.is_object() || !day.contains("offset") || !day["offset"].is_number_integer() ||
            !day.contains("matches") || !day["matches"].is_array()) {
            error = "matches.json: a day needs an integer \"offset\" and a \"matches\" list";
            return std::nullopt;
        }
        for (const auto& m : day["matches"]) {
            int hour = 0, minute = 0;
            // A clock kick-off must parse as two in-range integers, e.g. "20:30"; "24:00" fails.
            // Either form is enough, and when both are present patched uses kickoff_in_minutes.
            bool clock = m.contains("kickoff") && m["kickoff"].is_string() &&
                         std::sscanf(m["kickoff"].get<std::string>().c_str(), "%d:%d", &hour, &minute) == 2 &&
                         hour >= 0 && hour < 24 && minute >= 0 && minute < 60;
            bool relative = m.contains("kickoff_in_minutes") && m["kickoff_in_minutes"].is_number_integer();
            if (!m.is_object() || !m.contains("id") || !m["id"].is_string() || !(clock || relative)) {
                error = "matches.json: a match needs a text \"id\" and \"kickoff\" (HH:MM) or "
                        "\"kickoff_in_minutes\": " + m.dump();
                return std::nullopt;
            }
        }
    }
    cal.days_ = doc["days"];
    return cal;
}

// Builds a fresh object holding only the listed text fields (absent or non-text ones become ""),
// plus date, time, kick-off seconds as text and status: -1 coming, 1 live, 0 finished.
nlohmann::json MatchCalendar::patched(const nlohmann::json& entry, int offset, std::time_t now) const {
    std::time_t kickoff;
    if (entry.contains("kickoff_in_minutes")) {
        // A relative kick-off keeps its distance from the anchor even when
        // that crosses midnight (daysAt lists it under the day it falls on),
        // so "starts in 25 minutes" holds at any hour.
        kickoff = anchor_.value_or(now) + entry["kickoff_in_minutes"].get<long long>() * 60;
        // Rounds down to a whole minute so the shown time and strtotime agree; e.g. an anchor of
        // 10:07:42 plus 25 minutes gives 10:32:00.
        kickoff -= kickoff % 60;
    } else {
        int hour = 0, minute = 0;
        std::sscanf(entry["kickoff"].get<std::string>().c_str(), "%d:%d", &hour, &minute);
        kickoff = atClock(now, offset, hour, minute);
    }
    const long long length = entry.value("length_minutes", 115) * 60LL;
    // Live from kick-off until kick-off plus length_minutes (default 115): with a 20:00 kick-off,
    // 21:50 is live (1) and 21:55 is finished (0).
    int status = now < kickoff ? -1 : (now < kickoff + length ? 1 : 0);

    nlohmann::json m = nlohmann::json::object();
    for (const char* key : {"id", "league", "league_name", "number", "home", "away", "home_domain", "away_domain",
                            "home_img", "away_img", "home_logo", "away_logo", "wc_group", "stadium", "league_ori"}) {
        m[key] = entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>() : "";
    }
    m["date"] = dateText(kickoff);
    m["time"] = timeText(kickoff);
    m["strtotime"] = std::to_string(static_cast<long long>(kickoff));
    m["match_status"] = status;
    // A live match shows live_scores and a finished one final_scores. A coming match shows "-1"
    // for both, and a missing score shows "0".
    const nlohmann::json& scores = status == 1 ? entry.value("live_scores", nlohmann::json::array())
                                               : entry.value("final_scores", nlohmann::json::array());
    m["home_scores"] = status == -1 ? "-1" : textAt(scores, 0, "0");
    m["away_scores"] = status == -1 ? "-1" : textAt(scores, 1, "0");
    m["finish"] = status == 0 ? "1" : "0";
    // has_video comes from the data only once the match has finished.
    m["has_video"] = status == 0 ? entry.value("has_video", "0") : "0";

    nlohmann::json live = nlohmann::json::array();
    int n = 0;
    for (const auto& l : entry.value("live", nlohmann::json::array())) {
        // Live lines get ids from the match id and their 1-based position, e.g. match "m7" gives
        // "m7-1", "m7-2".
        live.push_back({{"id", entry["id"].get<std::string>() + "-" + std::to_string(++n)},
                        {"content", l.value("content", "")}});
    }
    m["has_live"] = live.empty() ? "0" : "1";
    m["liveArr"] = live;
    return m;
}

// The map is keyed by offset, so iterating it yields the days in date order.
std::vector<MatchCalendar::Day> MatchCalendar::daysAt(std::time_t now) const {
    std::map<int, Day> byOffset;
    // Creates a day with its local date on first use and returns the same entry afterwards, so
    // matches from several data days can land on one.
    auto dayAt = [&](int offset) -> Day& {
        auto [it, added] = byOffset.try_emplace(offset);
        if (added) {
            it->second.offset = offset;
            it->second.date = dateText(midnight(now, offset));
            it->second.matches = nlohmann::json::array();
        }
        return it->second;
    };
    for (const auto& day : days_) {
        const int offset = day["offset"].get<int>();
        // The data's own day is created even when it has no matches or all of them land elsewhere.
        dayAt(offset);
        for (const auto& entry : day["matches"]) {
            nlohmann::json m = patched(entry, offset, now);
            // The day the kick-off falls on: its own, or a neighbour for a
            // relative kick-off near midnight, so a day holds one date.
            const std::time_t kickoff = std::stoll(m["strtotime"].get<std::string>());
            // Walks the offset down while the kick-off is before that day's midnight, and up while
            // it is at or past the next day's midnight; e.g. offset 0, an anchor of 23:30 and
            // kickoff_in_minutes 45 give 00:15 tomorrow, so landed becomes 1.
            int landed = offset;
            while (kickoff < midnight(now, landed)) --landed;
            while (kickoff >= midnight(now, landed + 1)) ++landed;
            dayAt(landed).matches.push_back(std::move(m));
        }
    }
    std::vector<Day> out;
    for (auto& [offset, d] : byOffset) {
        // A stable sort keeps data order for matches with the same kick-off second.
        std::stable_sort(d.matches.begin(), d.matches.end(), [](const auto& a, const auto& b) {
            return std::stoll(a["strtotime"].template get<std::string>()) <
                   std::stoll(b["strtotime"].template get<std::string>());
        });
        out.push_back(std::move(d));
    }
    return out;
}

MatchCalendar::Page MatchCalendar::page(const std::string& type, const std::string& dateCursor,
                                        std::time_t now) const {
    Page page;
    const bool past = type == "over";
    if (!past && type != "hot" && type != "all") return page;

    std::vector<Day> days = daysAt(now);
    // Reversed so that "over" walks from yesterday backwards.
    if (past) std::reverse(days.begin(), days.end());
    for (auto& d : days) {
        if (past ? d.offset >= 0 : d.offset < 0) continue;
        // The cursor is the date of the last day the app holds; dates compare as text.
        if (!dateCursor.empty() && (past ? d.date >= dateCursor : d.date <= dateCursor)) continue;
        if (type == "hot") {
            nlohmann::json hot = nlohmann::json::array();
            for (const auto& m : d.matches) {
                // The hot flag exists only in the raw data entry, so it is looked up by id.
                const nlohmann::json* src = source(m["id"].get<std::string>());
                if (src && src->value("hot", false)) hot.push_back(m);
            }
            d.matches = std::move(hot);
        }
        if (d.matches.empty()) continue;
        page.days.push_back(std::move(d.matches));
        // Only non-empty days count, so a page may span more than daysPerPage_ calendar days.
        if (static_cast<int>(page.days.size()) == daysPerPage_) break;
    }

    // Point the list at the first match still to come.
    if (!past) {
        // section and row index the first coming match (status -1) across the page's days; when
        // there is none, both stay 0.
        for (std::size_t s = 0; s < page.days.size(); ++s) {
            const auto& day = page.days[s];
            auto it = std::find_if(day.begin(), day.end(), [](const auto& m) { return m["match_status"] == -1; });
            if (it != day.end()) {
                page.section = static_cast<int>(s);
                page.row = static_cast<int>(it - day.begin());
                break;
            }
        }
    }
    return page;
}

// Linear scan of the raw days; if ids repeat, the first entry wins.
const nlohmann::json* MatchCalendar::source(const std::string& id) const {
    for (const auto& day : days_) {
        for (const auto& m : day["matches"]) {
            if (m["id"] == id) return &m;
        }
    }
    return nullptr;
}

std::optional<nlohmann::json> MatchCalendar::match(const std::string& id, std::time_t now) const {
    for (const auto& day : days_) {
        for (const auto& m : day["matches"]) {
            // Patched with the offset of the data day that holds it, even when daysAt lists it
            // under a neighbouring day.
            if (m["id"] == id) return patched(m, day["offset"].get<int>(), now);
        }
    }
    return std::nullopt;
}

}  // namespace sampleserver
