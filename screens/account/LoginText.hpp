#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace logintext {

// A JSON value as the text a format shows: texts as they are, numbers as
// their decimal text, anything else empty.
inline std::string text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_number()) return value.dump();
    return "";
}

// The text under a key of an object; empty when absent or not text.
inline std::string field(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return "";
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace logintext
