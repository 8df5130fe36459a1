#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace logintext {

// Fills a format's "%@" and "%ld" in order with the given texts ("%%" is a
// percent sign); a format asking for more than given gets empty texts.
inline std::string fill(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                out += next < args.size() ? args[next] : std::string();
                ++next;
                ++i;
                continue;
            }
            if (format.compare(i + 1, 2, "ld") == 0) {
                out += next < args.size() ? args[next] : std::string();
                ++next;
                i += 2;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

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
