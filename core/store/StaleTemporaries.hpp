#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Temporary files the stores leave behind when the app is killed in the
// middle of a write: the settings file is written through
// "ZVAppConfig.plist.XXXXXX" and the database built as
// "AppInfo.sqlite.XXXXXX" (with its "-wal" and "-shm"), each then moved or
// linked into place. Nothing ever reads them again, so start-up removes
// the ones that are old enough to belong to no write still running.
// Other files of the folder are never touched.
class StaleTemporaries {
public:
    // A write takes far less; a younger file may be another process's.
    static constexpr std::chrono::seconds kMinimumAge{60};

    // Whether a file name is one of these temporaries.
    static bool isTemporaryName(const std::string& name);
    // Removes the stale temporaries of the folder; answers the names removed.
    static std::vector<std::string> removeFrom(const std::filesystem::path& folder,
                                               std::chrono::seconds minimumAge = kMinimumAge);
};
