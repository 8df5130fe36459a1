#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sampleserver {

// Match days around "now": the data names days by their offset from today
// and kick-offs as a clock time of that day (or, for today, minutes from
// the anchor, the server's start), so the lists always show live, coming
// and finished matches.
class MatchCalendar {
public:
    struct Day {
        std::string date;        // "YYYY-MM-DD", local time
        int offset = 0;          // days from today
        nlohmann::json matches;  // match objects as the app reads them
    };

    struct Page {
        nlohmann::json days = nlohmann::json::array();
        int row = 0;
        int section = 0;
    };

    // matches.json: {"days_per_page", "days": [{"offset", "matches": [...]}]}
    static std::optional<MatchCalendar> fromJson(const nlohmann::json& doc, std::string& error);

    // Every day with its matches patched for `now`, in date order.
    std::vector<Day> daysAt(std::time_t now) const;

    // "hot" and "all": today and the days after (after `dateCursor` when given);
    // "over": the days before today, latest first (before `dateCursor`).
    // Unknown types give an empty page.
    Page page(const std::string& type, const std::string& dateCursor, std::time_t now) const;

    std::optional<nlohmann::json> match(const std::string& id, std::time_t now) const;
    // The data entry of a match (its "videos", "history" and "live" lists).
    const nlohmann::json* source(const std::string& id) const;

    // Relative kick-offs ("kickoff_in_minutes") count from here rather than
    // from each request's clock, so a match keeps its kick-off while the
    // server runs (and, kept by the server, across a restart that day).
    void setAnchor(std::time_t anchor) { anchor_ = anchor; }

    static std::string dateText(std::time_t t);
    static std::string timeText(std::time_t t);

private:
    nlohmann::json patched(const nlohmann::json& entry, int offset, std::time_t now) const;

    nlohmann::json days_;
    int daysPerPage_ = 3;
    std::optional<std::time_t> anchor_;
};

}  // namespace sampleserver
