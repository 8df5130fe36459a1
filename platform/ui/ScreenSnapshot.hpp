#pragma once
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/foundation/Error.hpp"

namespace platform::ui {

class Window;

// Draws a window as the phone would show it into a PNG file, one pixel a
// point, at the window's size: the visible views back to front (frames,
// background colours, corner radii, borders, texts in a CJK font, images
// that are PNG files of the bundle or on disk, controls, progress rings,
// custom drawing), then the navigation bar, the tab bar, the toasts and
// the alert or action sheet on top. Reads only public state; nothing is
// changed. Good enough to recognise a screen, not pixel-exact. Main thread only.
class ScreenSnapshot {
public:
    static constexpr const char* kFontFamily = "WenQuanYi Zen Hei";
    // The key window; an error when there is none or the file cannot be written.
    static std::optional<Error> write(const std::filesystem::path& png);
    static std::optional<Error> write(const std::shared_ptr<Window>& window, const std::filesystem::path& png);
};

}  // namespace platform::ui
