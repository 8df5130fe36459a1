#include "tools/sample-server/StateFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/foundation/Files.hpp"

namespace sampleserver {

// Closing the descriptor is what releases the flock taken in take(); -1 means take() never got or
// kept one.
StateFile::~StateFile() {
    if (lock_ >= 0) ::close(lock_);  // lets the lock go
}

bool StateFile::take(std::string& error) {
    const std::string lockPath = path_.string() + ".lock";
    platform::Error failure;
    // A bare file name has no parent and skips this; otherwise the folder must exist before the
    // lock file can be opened in it.
    if (path_.has_parent_path() && !platform::files::createDirectories(path_.parent_path(), &failure)) {
        error = path_.string() + ": cannot keep the state there (" + failure.description + ")";
        return false;
    }
    // O_CLOEXEC keeps child processes from inheriting the descriptor and with it the lock; 0600
    // like the state itself.
    lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0) {
        error = path_.string() + ": cannot make its lock " + lockPath + " (" + std::strerror(errno) + ")";
        return false;
    }
    // LOCK_NB makes a held lock fail at once instead of blocking start-up; errno is saved first
    // because close() may overwrite it.
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        const int failed = errno;
        ::close(lock_);
        lock_ = -1;
        // EWOULDBLOCK alone means another process holds the lock, so only that case names a second
        // server.
        error = failed == EWOULDBLOCK
                    ? path_.string() + ": another sample server keeps its state in this file (it holds " + lockPath +
                          "); stop it, or give this one another --state"
                    : path_.string() + ": cannot lock " + lockPath + " (" + std::strerror(failed) + ")";
        return false;
    }
    // Run only once the lock is held, so a temporary that another live server is still writing is
    // never removed.
    removeStaleTemporaries();
    return true;
}

void StateFile::removeStaleTemporaries() const {
    // Only this server writes beside the file now, so a "<file>.XXXXXX"
    // (six letters or digits, as mkstemp names them) is what a killed save
    // left: half a state with tokens and hashes in it.
    const std::string prefix = path_.filename().string() + ".";
    std::error_code ec;
    const auto folder = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // For "state.json" the prefix is "state.json.", 11 characters, so "state.json.a1B2c3" (17)
        // matches, while "state.json.lock" (15) does not.
        const bool temporary = name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
                               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                                           [](unsigned char c) { return std::isalnum(c); });
        std::error_code kind;
        // is_regular_file follows links, so the symlink test keeps a link with a temporary's name
        // from being taken for one.
        if (temporary && entry.is_regular_file(kind) && !entry.is_symlink(kind)) std::filesystem::remove(entry.path(), kind);
    }
}

std::optional<nlohmann::json> StateFile::read(std::string& error) const {
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return nlohmann::json::object();
    const auto size = std::filesystem::file_size(path_, ec);
    if (ec) {
        error = path_.string() + ": cannot read the state file (" + ec.message() + ")";
        return std::nullopt;
    }
    // kMaxBytes is 32 << 20, so the message reads "larger than 32 MiB".
    if (size > kMaxBytes) {
        error = path_.string() + ": the state file is larger than " + std::to_string(kMaxBytes >> 20) + " MiB";
        return std::nullopt;
    }
    platform::Error failure;
    auto bytes = platform::files::readAll(path_, &failure);
    if (!bytes) {
        error = path_.string() + ": cannot read the state file (" + failure.description + ")";
        return std::nullopt;
    }
    // Values nested past the bound are not built at all (copying or
    // freeing them recurses once a level and would overflow the stack);
    // such a file is refused.
    bool tooDeep = false;
    // allow_exceptions is false, so malformed text yields a discarded value rather than throwing,
    // and the is_object check below refuses it.
    auto state = nlohmann::json::parse(
        *bytes,
        [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            // Returning false drops the value at that depth, so nothing nested 32 levels or more
            // is ever built.
            if (depth < kMaxDepth) return true;
            tooDeep = true;
            return false;
        },
        false);
    // Checked before is_object so the reason given names the nesting, not just a wrong shape.
    if (tooDeep) {
        error = path_.string() + ": not a state file of this server (values nested deeper than " +
                std::to_string(kMaxDepth) + " levels); move it away to start afresh";
        return std::nullopt;
    }
    if (!state.is_object()) {
        error = path_.string() + ": not a state file of this server (expected one JSON object); "
                                 "move it away to start afresh";
        return std::nullopt;
    }
    return state;
}

bool StateFile::write(const nlohmann::json& state, std::string& error) const {
    platform::Error failure;
    // Invalid UTF-8 from clients is replaced rather than throwing, so a save never fails on bad
    // text; one-space indent.
    if (platform::files::writeAtomically(path_, state.dump(1, ' ', false, nlohmann::json::error_handler_t::replace),
                                         &failure))
        return true;
    error = failure.description;
    return false;
}

}  // namespace sampleserver
