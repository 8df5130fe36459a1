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
// tokens and password hashes.
class StateFile {
public:
    // What a state file may weigh; a larger one is refused, not read.
    static constexpr std::uintmax_t kMaxBytes = 32u << 20;

    explicit StateFile(std::filesystem::path path) : path_(std::move(path)) {}

    // The saved object; an empty object when there is no file yet; nullopt
    // with a reason naming the file when it cannot be read or is not a
    // state object (it is then left as it is).
    std::optional<nlohmann::json> read(std::string& error) const;
    bool write(const nlohmann::json& state, std::string& error) const;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace sampleserver
