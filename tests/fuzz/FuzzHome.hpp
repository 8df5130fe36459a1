#pragma once
// What the fuzz targets share: an app home to read and write in.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzzsupport {

// A fresh app home in a temporary folder (removed when the process ends),
// the bundle from the source tree, and the main loop on the manual clock.
// Once per process; later calls return the same home.
const std::filesystem::path& appHome();

// Drops every shared instance so that the next use reads its files again,
// as a new start of the app does; the home and its files stay.
void restartApp();

inline std::string text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzsupport
