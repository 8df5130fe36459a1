#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sampleserver {

// The viewers' comments: those of the data set and those clients add. Each
// is kept with its reply text written once, so a list of thousands is
// answered by copying texts, not by building values.
class CommentBook {
public:
    // Comments added by clients kept at most (the newest), in memory and on disk.
    static constexpr std::size_t kMaxAdded = 5000;
    // A list reply holds the newest comments that fit in this many bytes:
    // well within what the app takes (32 MiB of reply, and the values it
    // builds from them).
    static constexpr std::size_t kMaxListBytes = 4u << 20;

    // `data`: comments.json, already checked (objects of text fields).
    explicit CommentBook(const nlohmann::json& data);

    // Returns the new comment's id.
    std::string add(const std::string& videoId, const std::string& matchId, const std::string& uid,
                    const std::string& comment, const std::string& createdAt);

    // The comments clients added, oldest first, as saved() gives them;
    // entries of the wrong shape are skipped.
    void restore(const nlohmann::json& saved);
    nlohmann::json saved() const;

    // Appends the comments of a match (when `matchId` is set) or a video,
    // newest first, as JSON objects joined by commas, each with its author
    // as "user" (`userText` gives an author's object as JSON text, asked
    // once per author) and every "{{base}}" replaced by `base`.
    void appendList(std::string& out, const std::string& videoId, const std::string& matchId, const std::string& base,
                    const std::function<std::string(const std::string& uid)>& userText) const;

private:
    struct Comment {
        nlohmann::json record;
        std::string videoId, matchId, uid;
        std::string text;  // the record's JSON text without its closing brace
        bool hasBase = false;  // the text holds "{{base}}"
    };
    static Comment make(nlohmann::json record);

    mutable std::mutex mutex_;
    std::vector<Comment> data_;
    std::deque<Comment> added_;  // oldest first
    long long nextId_ = 1;
};

}  // namespace sampleserver
