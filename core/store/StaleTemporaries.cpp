/*
 * Recognizes the stores' leftover temporaries by name and deletes the old ones from a folder.
 * isTemporaryName accepts an owner file name, a dot and six letters or digits, and for the
 * database also those six followed by "-wal" or "-shm". removeFrom applies that test, a
 * regular-file check and an age check to each entry of the folder.
 */
#include "core/store/StaleTemporaries.hpp"

#include <string_view>
#include <system_error>

namespace {

// The stores' own files, whose temporaries add "." and six characters of mkstemp.
constexpr std::string_view kOwners[] = {"ZVAppConfig.plist", "AppInfo.sqlite"};
constexpr std::size_t kRandomPart = 6;

bool isRandomPart(std::string_view part) {
    if (part.size() != kRandomPart) return false;
    for (char c : part)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

bool StaleTemporaries::isTemporaryName(const std::string& name) {
    std::string_view rest(name);
    for (auto owner : kOwners) {
        // The length check before indexing guarantees that a character follows the owner name, so
        // "AppInfo.sqlite" alone or "AppInfo.sqlite-wal" never matches.
        if (!rest.starts_with(owner) || rest.size() <= owner.size() || rest[owner.size()] != '.') continue;
        auto part = rest.substr(owner.size() + 1);
        // The database is built in WAL mode: its temporary may have both companions.
        if (owner == "AppInfo.sqlite" && (part.ends_with("-wal") || part.ends_with("-shm")))
            part.remove_suffix(4);
        if (isRandomPart(part)) return true;
    }
    return false;
}

std::vector<std::string> StaleTemporaries::removeFrom(const std::filesystem::path& folder,
                                                      std::chrono::seconds minimumAge) {
    std::vector<std::string> removed;
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    // An error opening or advancing the folder ends the loop and returns the names removed so far;
    // an error about one file only skips that file.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fileError;
        if (!isTemporaryName(name) || !it->is_regular_file(fileError)) continue;
        const auto written = std::filesystem::last_write_time(it->path(), fileError);
        // With the default 60-second minimum, a file written 30 seconds ago is kept for a later
        // start-up.
        if (fileError || now - written < minimumAge) continue;
        if (std::filesystem::remove(it->path(), fileError)) removed.push_back(name);
    }
    return removed;
}
