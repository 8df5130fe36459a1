/*
 * Pulls the latest version out of a store lookup reply by walking "results"[0]["version"], and
 * gives up with no version at the first step whose shape does not match.
 */
#include "core/util/StoreLookupReply.hpp"

#include "platform/foundation/Json.hpp"

namespace StoreLookupReply {

std::optional<std::string> latestVersion(std::string_view body) {
    auto json = platform::json::parse(body);
    if (!json.is_object()) return std::nullopt;
    auto results = json.find("results");
    // The emptiness test comes before front(), which needs at least one element.
    if (results == json.end() || !results->is_array() || results->empty()) return std::nullopt;
    const auto& first = results->front();
    if (!first.is_object()) return std::nullopt;
    auto version = first.find("version");
    if (version == first.end() || !version->is_string()) return std::nullopt;
    return version->get<std::string>();
}

}  // namespace StoreLookupReply
