/*
 * Splits a moment into calendar fields once, then walks the pattern. Each run of one repeated
 * letter becomes a field chosen by its letter and length, while quoted text and other characters
 * are copied. For example, "yyyy-MM-dd" gives three numeric fields joined by the copied dashes.
 * Whole seconds go to the calendar functions, and the fraction is kept apart for the S field.
 */
#include "core/util/DateFormat.hpp"

#include <cmath>
#include <ctime>

namespace DateFormat {

namespace {

const char* const kWeekdayShort[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
const char* const kWeekdayLong[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
const char* const kWeekdayNarrow[] = {"日", "一", "二", "三", "四", "五", "六"};
const char* const kMonthLong[] = {"一月", "二月", "三月", "四月",  "五月",   "六月",
                                  "七月", "八月", "九月", "十月", "十一月", "十二月"};

// Zero-pads the magnitude to at least width digits and puts any sign in front: -7 with width 3
// gives "-007", and longer numbers are never cut.
std::string padded(long long value, std::size_t width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

std::string year(long long y, std::size_t count) {
    // Two letters keep the last two digits, also for negative years: 2024 gives "24" and -5 gives
    // "95".
    if (count == 2) return padded(((y % 100) + 100) % 100, 2);
    return padded(y, count);
}

// Sunday-first weeks, the first week of a year being the one holding 1 January.
long long weekYear(const std::tm& t) {
    long long y = t.tm_year + 1900LL;
    // The year moves only when the week's Saturday falls past 31 December: Wednesday 29 December
    // has 29 + 3 = 32, so its week belongs to the next year.
    int daysToSaturday = 6 - t.tm_wday;
    if (t.tm_mon == 11 && t.tm_mday + daysToSaturday >= 32) return y + 1;
    return y;
}

std::string field(char letter, std::size_t count, const std::tm& t, double fraction) {
    switch (letter) {
        case 'y': return year(t.tm_year + 1900LL, count);
        case 'Y': return year(weekYear(t), count);
        case 'M':
        case 'L':
            if (count >= 4) return kMonthLong[t.tm_mon];
            if (count == 3) return std::to_string(t.tm_mon + 1) + "月";
            return padded(t.tm_mon + 1, count);
        case 'd': return padded(t.tm_mday, count);
        case 'D': return padded(t.tm_yday + 1, count);
        case 'E':
            if (count == 4) return kWeekdayLong[t.tm_wday];
            if (count == 5) return kWeekdayNarrow[t.tm_wday];
            return kWeekdayShort[t.tm_wday];
        case 'a': return t.tm_hour < 12 ? "上午" : "下午";
        case 'H': return padded(t.tm_hour, count);
        case 'k': return padded(t.tm_hour == 0 ? 24 : t.tm_hour, count);
        case 'h': return padded(t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, count);
        case 'K': return padded(t.tm_hour % 12, count);
        case 'm': return padded(t.tm_min, count);
        case 's': return padded(t.tm_sec, count);
        case 'S': {
            std::string digits;
            double f = fraction;
            // Digits are truncated, not rounded: a fraction of 0.125 with "SS" gives 1, then 2, so
            // "12".
            for (std::size_t i = 0; i < count; ++i) {
                f *= 10;
                int digit = static_cast<int>(f);
                digits += static_cast<char>('0' + (digit < 0 ? 0 : digit > 9 ? 9 : digit));
                f -= digit;
            }
            return digits;
        }
        // A letter without a field is repeated as often as it appeared.
        default: return std::string(count, letter);
    }
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string format(double seconds, const std::string& pattern, std::optional<long> utcOffsetSeconds) {
    // NaN and infinities format as the epoch.
    if (!std::isfinite(seconds)) seconds = 0;
    // time_t is 64-bit here; keep well inside what the calendar functions take.
    seconds = std::fmax(-1e15, std::fmin(1e15, seconds));
    double whole = std::floor(seconds);
    double fraction = seconds - whole;
    std::time_t time = static_cast<std::time_t>(whole);
    std::tm t{};
    if (utcOffsetSeconds) {
        // Shifting the instant by the offset and reading it as UTC gives the wall clock at that
        // offset.
        time += *utcOffsetSeconds;
        gmtime_r(&time, &t);
    } else {
        localtime_r(&time, &t);
    }

    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        // Two quotes in a row give one quote, inside or outside quoted text; an unclosed quote
        // copies everything to the end of the pattern.
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            for (++i; i < pattern.size(); ++i) {
                if (pattern[i] != '\'') {
                    out += pattern[i];
                } else if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                    out += '\'';
                    ++i;
                } else {
                    break;
                }
            }
            ++i;  // the closing quote
        } else if (isLetter(c)) {
            // The field covers the whole run of one letter, so "MMMM" is a single field of count
            // 4.
            std::size_t count = 1;
            while (i + count < pattern.size() && pattern[i + count] == c) ++count;
            out += field(c, count, t, fraction);
            i += count;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace DateFormat
