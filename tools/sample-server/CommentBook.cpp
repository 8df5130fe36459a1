/*
 * Holds the data's comments, fixed at construction, and those clients add, capped at kMaxAdded
 * with the oldest dropped. Each comment is rendered once into compact JSON without its closing
 * brace, so a list can append a user object and close it. appendList gathers matching comments
 * newest first, added ones before the data's, until kMaxListBytes, then writes them in one pass.
 * nextId_ stays above every id seen, so new comments never reuse one.
 */
#include "tools/sample-server/CommentBook.hpp"

#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/sample-server/RouteHelpers.hpp"

namespace sampleserver {

CommentBook::CommentBook(const nlohmann::json& data) {
    data_.reserve(data.size());
    for (const auto& c : data) {
        // nextId_ ends one past the largest id number() reads.
        nextId_ = std::max(nextId_, number(c, "id") + 1);
        data_.push_back(make(c));
    }
}

CommentBook::Comment CommentBook::make(nlohmann::json record) {
    Comment c;
    // get<std::string>() throws when a field is missing or not text, so records must carry these
    // three as strings.
    c.videoId = record["video_id"].get<std::string>();
    c.matchId = record["match_id"].get<std::string>();
    c.uid = record["uid"].get<std::string>();
    // Text from clients may hold broken UTF-8; replace it rather than fail.
    c.text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Drops the final '}', leaving room for ",\"user\":{...}}" to close the object. {"id":"1"}
    // becomes {"id":"1".
    c.text.pop_back();
    // Only texts marked here go through appendWithBase when listed; all others are copied as they
    // are.
    c.hasBase = c.text.find("{{base}}") != std::string::npos;
    c.record = std::move(record);
    return c;
}

std::string CommentBook::add(const std::string& videoId, const std::string& matchId, const std::string& uid,
                             const std::string& comment, const std::string& createdAt) {
    std::lock_guard lock(mutex_);
    const std::string id = std::to_string(nextId_++);
    added_.push_back(make({{"id", id},
                           {"video_id", videoId},
                           {"match_id", matchId},
                           {"uid", uid},
                           {"comment", comment},
                           {"created_at", createdAt}}));
    if (added_.size() > kMaxAdded) added_.pop_front();
    return id;
}

void CommentBook::restore(const nlohmann::json& saved) {
    std::lock_guard lock(mutex_);
    for (const auto& c : saved.is_array() ? saved : nlohmann::json::array()) {
        bool whole = c.is_object();
        for (const char* key : {"id", "video_id", "match_id", "uid", "comment", "created_at"})
            whole = whole && c.contains(key) && c[key].is_string();
        // Only records with all six text fields and an id number() reads above zero are taken.
        // They also raise nextId_.
        if (!whole || number(c, "id") <= 0) continue;
        nextId_ = std::max(nextId_, number(c, "id") + 1);
        added_.push_back(make(c));
        if (added_.size() > kMaxAdded) added_.pop_front();
    }
}

nlohmann::json CommentBook::saved() const {
    std::lock_guard lock(mutex_);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : added_) out.push_back(c.record);
    return out;
}

void CommentBook::appendList(std::string& out, const std::string& videoId, const std::string& matchId,
                             const std::string& base,
                             const std::function<std::string(const std::string& uid)>& userText) const {
    // First the pieces that fit, then one copy of each into a text sized
    // for them: the reply is never grown and moved along the way.
    std::unordered_map<std::string, std::string> users;  // uid -> ",\"user\":{...}}", addresses in place
    std::deque<std::string> placed;                      // comment texts that held "{{base}}", addresses in place
    std::vector<std::pair<const std::string*, const std::string*>> pieces;
    std::size_t total = 0;
    // False once the list is full.
    auto take = [&](const Comment& c) {
        // A match id, when given, decides alone. Otherwise the video id must be non-empty and
        // equal; with both empty, nothing matches.
        const bool mine = !matchId.empty() ? c.matchId == matchId : (!videoId.empty() && c.videoId == videoId);
        if (!mine) return true;
        // Each user's text is built once per call and shared by all of that user's comments.
        // userText runs while mutex_ is held.
        auto user = users.find(c.uid);
        if (user == users.end()) {
            std::string text = ",\"user\":";
            appendWithBase(text, userText(c.uid) + "}", base);
            user = users.emplace(c.uid, std::move(text)).first;
        }
        const std::string* text = &c.text;
        if (c.hasBase) {
            // A deque keeps earlier elements in place as it grows, so pointers already stored in
            // pieces stay valid.
            appendWithBase(placed.emplace_back(), c.text, base);
            text = &placed.back();
        }
        // A comma is counted before every piece but the first: a 40-byte text with a 30-byte user
        // adds 70 first, then 71 each time after.
        const std::size_t size = (pieces.empty() ? 0 : 1) + text->size() + user->second.size();
        // The first comment that does not fit ends the list, so the result is an unbroken run of
        // the newest matches.
        if (total + size > kMaxListBytes) return false;
        total += size;
        pieces.emplace_back(text, &user->second);
        return true;
    };
    // The lock lasts to the end of the function, because pieces point into added_ and data_, which
    // add() could change.
    std::lock_guard lock(mutex_);
    bool room = true;
    for (auto it = added_.rbegin(); room && it != added_.rend(); ++it) room = take(*it);  // newest first
    for (auto it = data_.rbegin(); room && it != data_.rend(); ++it) room = take(*it);
    out.reserve(out.size() + total + 64);  // and the reply's closing text
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += ',';
        out += *pieces[i].first;
        out += *pieces[i].second;
    }
}

}  // namespace sampleserver
