#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text helpers with the platform's lenient number reading: a leading
// number is taken, garbage reads as 0, nothing throws.
namespace platform::strings {

std::int64_t integerValue(std::string_view s);
double doubleValue(std::string_view s);
bool boolValue(std::string_view s);
std::int64_t clampToInt64(double d);
// Shortest text that reads back as the same double ("2", "0.5", "1e+20").
std::string formatNumber(double d);
// printf-style "%f" (six decimals), as the server protocol writes durations.
std::string formatFixed(double d);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);
std::string toLower(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
std::string trim(std::string_view s);
// Whether the text starts with "http://" or "https://" (any case): the only
// addresses the app fetches or plays.
bool isWebAddress(std::string_view s);
// Length of UTF-8 text in UTF-16 units, as the phone counts text: a code
// point beyond U+FFFF is a surrogate pair; a stray or broken byte is one unit.
std::size_t utf16Length(std::string_view utf8);
// A hex digit's value, -1 for any other character.
int hexDigit(char c);
// "%XX" escapes as their bytes; a "%" not followed by two hex digits stays.
std::string percentDecode(std::string_view s);

}  // namespace platform::strings
