#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sampleserver {

// The file in which the sample server keeps what its clients changed
// (accounts, sessions, comments, watch-later lists) and the day's anchor,
// so a restart loses none of it. One JSON object, replaced whole on each
// save (a reader never sees half a file), mode 0600: it holds session
// tokens and password hashes, as do the temporary files it is written
// through ("<file>.XXXXXX", created 0600).
class StateFile {
public:
    // What a state file may weigh; a larger one is refused, not read.
    static constexpr std::uintmax_t kMaxBytes = 32u << 20;
    // How deep its values may nest; the server's own state nests 5 deep.
    static constexpr int kMaxDepth = 32;

    explicit StateFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    // Takes the file for this server's life ("<file>.lock" beside it): two
    // servers saving into one file would each overwrite the other's
    // changes. Then removes the temporary files a server killed while
    // saving left beside it. False with a reason naming the file when
    // another server holds it or the lock cannot be made.
    bool take(std::string& error);

    // The saved object; an empty object when there is no file yet; nullopt
    // with a reason naming the file when it cannot be read or is not a
    // state object (it is then left as it is).
    std::optional<nlohmann::json> read(std::string& error) const;
    bool write(const nlohmann::json& state, std::string& error) const;

    const std::filesystem::path& path() const { return path_; }

private:
    void removeStaleTemporaries() const;

    std::filesystem::path path_;
    int lock_ = -1;
};

}  // namespace sampleserver
