/*
 * Converts the stored variant into a bool, integer, double, text or date on request. Each reader
 * tries the alternatives in turn and falls back to false, 0 or "" when the held kind has no
 * reading. Text conversions go through the strings helpers. find looks a key up without inserting
 * one.
 */
#include "platform/foundation/Value.hpp"

#include "platform/foundation/Strings.hpp"

namespace platform {

bool Value::boolValue() const {
    if (auto b = std::get_if<bool>(&v_)) return *b;
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i != 0;
    if (auto d = std::get_if<double>(&v_)) return *d != 0;
    if (auto s = std::get_if<std::string>(&v_)) return strings::boolValue(*s);
    // Null, data, date, array and dictionary values all land here.
    return false;
}

std::int64_t Value::integerValue() const {
    if (auto b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
    // A real number outside the int64 range goes to clampToInt64 instead of a cast, because
    // casting an out-of-range double is undefined behaviour.
    if (auto d = std::get_if<double>(&v_)) return strings::clampToInt64(*d);
    if (auto s = std::get_if<std::string>(&v_)) return strings::integerValue(*s);
    return 0;
}

double Value::doubleValue() const {
    if (auto b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    if (auto i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v_)) return *d;
    if (auto s = std::get_if<std::string>(&v_)) return strings::doubleValue(*s);
    return 0;
}

std::string Value::stringValue() const {
    if (auto s = std::get_if<std::string>(&v_)) return *s;
    if (auto i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&v_)) return strings::formatNumber(*d);
    // A boolean reads as "1" or "0", matching integerValue's 1 and 0 rather than a word.
    if (auto b = std::get_if<bool>(&v_)) return *b ? "1" : "0";
    return "";
}

std::optional<Date> Value::asDate() const {
    if (auto d = std::get_if<Date>(&v_)) return *d;
    return std::nullopt;
}

const Value* find(const Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    // The pointer points into the map, so it stays valid only while that entry and the map exist.
    return it == d.end() ? nullptr : &it->second;
}

}  // namespace platform
