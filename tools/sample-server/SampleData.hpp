#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/sample-server/ImageShelf.hpp"

namespace sampleserver {

// The JSON files of the data folder, read once at start-up. Addresses in
// them may hold "{{base}}", replaced by the server's own address when sent.
struct SampleData {
    nlohmann::json settings;  // settings.json: isSaleing, page_size, session_cookie
    nlohmann::json videos;    // videos.json: every video, all fields as text
    nlohmann::json home;      // home.json: which videos each list shows, activity
    nlohmann::json accounts;  // accounts.json
    nlohmann::json comments;  // comments.json
    nlohmann::json matches;   // matches.json
    nlohmann::json media;     // media.json
    ImageShelf images;        // images/: the pictures the addresses name
    std::map<std::string, std::size_t> videoIndex;

    // nullopt with a reason naming the file when one is missing or malformed.
    static std::optional<SampleData> load(const std::string& dir, std::string& error);

    const nlohmann::json* video(const std::string& id) const;
};

}  // namespace sampleserver
