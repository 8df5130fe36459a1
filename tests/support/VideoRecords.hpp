#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace testsupport {

// A video record as the server sends one in its lists, every field as text.
inline nlohmann::json videoRecord(const std::string& id, const std::string& duration = "95") {
    return nlohmann::json{{"id", id},
                          {"video_url", "http://127.0.0.1/pages/video/" + id + ".html"},
                          {"video_title", "title " + id},
                          {"video_thumbimg", "http://127.0.0.1/img/" + id + ".jpg"},
                          {"view_count", "1" + id},
                          {"comment_count", "2" + id},
                          {"duration", duration},
                          {"tags", "tag" + id},
                          {"video_ios", ""},
                          {"open_way", "1"},
                          {"like_count", "0"},
                          {"create_time", "1700000000"}};
}

}  // namespace testsupport
