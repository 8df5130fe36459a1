/*
 * Reads the seven JSON files of a data folder and its images subfolder into one SampleData, then
 * checks the shapes the routes rely on. load stops at the first failure and leaves its reason in
 * error. On success, videoIndex maps each video id to its position, so video() finds a record
 * without scanning the list.
 */
#include "tools/sample-server/SampleData.hpp"

#include <fstream>
#include <sstream>

namespace sampleserver {

namespace {

// Parses without exceptions: a syntax error gives a discarded value, which is turned here into a
// message naming the file.
bool readJson(const std::string& dir, const char* name, nlohmann::json& out, std::string& error) {
    const std::string path = dir + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    out = nlohmann::json::parse(text.str(), nullptr, false);
    if (out.is_discarded()) {
        error = path + " is not valid JSON";
        return false;
    }
    return true;
}

}  // namespace

std::optional<SampleData> SampleData::load(const std::string& dir, std::string& error) {
    SampleData d;
    // The || chain stops at the first unreadable or malformed file, so error names that file
    // alone.
    if (!readJson(dir, "settings.json", d.settings, error) || !readJson(dir, "videos.json", d.videos, error) ||
        !readJson(dir, "home.json", d.home, error) || !readJson(dir, "accounts.json", d.accounts, error) ||
        !readJson(dir, "comments.json", d.comments, error) || !readJson(dir, "matches.json", d.matches, error) ||
        !readJson(dir, "media.json", d.media, error)) {
        return std::nullopt;
    }
    d.images = ImageShelf::load(dir + "/images");
    if (!d.settings.is_object() || !d.home.is_object() || !d.videos.is_array() || !d.comments.is_array()) {
        error = dir + ": settings.json and home.json must be objects, videos.json and comments.json lists";
        return std::nullopt;
    }
    // value() yields the default when a key is absent, so only a key that is present with the
    // wrong kind fails.
    if (!d.settings.value("page_size", nlohmann::json(10)).is_number_integer() ||
        !d.settings.value("isSaleing", nlohmann::json("1")).is_string() ||
        !d.settings.value("session_cookie", nlohmann::json("md_session")).is_string()) {
        error = "settings.json: page_size must be an integer, isSaleing and session_cookie text";
        return std::nullopt;
    }
    for (const char* list : {"banner", "ranking", "latest", "recommended", "watch_later", "bonus", "categories"}) {
        if (d.home.contains(list) && !d.home[list].is_array()) {
            error = std::string("home.json: \"") + list + "\" must be a list";
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < d.videos.size(); ++i) {
        const auto& v = d.videos[i];
        if (!v.is_object() || !v.contains("id") || !v["id"].is_string()) {
            error = "videos.json: every video needs a text \"id\"";
            return std::nullopt;
        }
        // Every field must be text because the routes read fields with value(key, ""), which
        // throws on another kind.
        for (const auto& [key, value] : v.items()) {
            if (!value.is_string()) {
                error = "videos.json: video " + v["id"].get<std::string>() + " field \"" + key + "\" is not text";
                return std::nullopt;
            }
        }
        // When an id repeats, the index of its last record wins.
        d.videoIndex[v["id"].get<std::string>()] = i;
    }
    for (const auto& c : d.comments) {
        for (const char* key : {"id", "video_id", "match_id", "uid", "comment", "created_at"}) {
            if (!c.is_object() || !c.contains(key) || !c[key].is_string()) {
                error = std::string("comments.json: a comment lacks text \"") + key + "\"";
                return std::nullopt;
            }
        }
    }
    return d;
}

const nlohmann::json* SampleData::video(const std::string& id) const {
    auto it = videoIndex.find(id);
    // Null for an unknown id; otherwise a pointer into videos, good while this SampleData lives
    // unchanged.
    return it == videoIndex.end() ? nullptr : &videos[it->second];
}

}  // namespace sampleserver
