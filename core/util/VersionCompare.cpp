/*
 * Compares dotted versions part by part as whole numbers without converting them: first by digit
 * count, then by digit text. isLatest walks the store version's parts against the running ones and
 * stops at the first difference.
 */
#include "core/util/VersionCompare.hpp"

#include <vector>

namespace version {

namespace {

// The leading digits of a part without leading zeros ("" for zero).
std::string_view digitsOf(std::string_view part) {
    // end stops at the first non-digit, so "12b" reads "12" and "b" reads nothing.
    std::size_t end = 0;
    while (end < part.size() && part[end] >= '0' && part[end] <= '9') ++end;
    // Dropping leading zeros makes "007" equal "7"; "0" and "" both become empty, that is, zero.
    std::size_t start = 0;
    while (start < end && part[start] == '0') ++start;
    return part.substr(start, end - start);
}

std::vector<std::string_view> partsOf(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        auto dot = text.find('.', from);
        // Consecutive or trailing dots give empty parts, which read as zero.
        parts.push_back(text.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
        if (dot == std::string_view::npos) return parts;
        from = dot + 1;
    }
}

}  // namespace

int compareParts(std::string_view a, std::string_view b) {
    auto da = digitsOf(a);
    auto db = digitsOf(b);
    // Without leading zeros, more digits means a larger number: "10" beats "9" before any text
    // compare.
    if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
    int c = da.compare(db);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool isLatest(const std::optional<std::string>& storeVersion, const std::string& runningVersion) {
    if (!storeVersion || storeVersion->empty()) return true;
    auto store = partsOf(*storeVersion);
    auto running = partsOf(runningVersion);
    for (std::size_t i = 0; i < store.size(); ++i) {
        if (i >= running.size()) return false;
        int c = compareParts(store[i], running[i]);
        if (c > 0) return false;
        if (c < 0) return true;
    }
    return true;
}

}  // namespace version
