#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.hpp"

namespace platform {

// One camera picture in 8-bit grey, rows top to bottom.
struct GrayFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height

    bool empty() const { return width <= 0 || height <= 0; }
};

// Reads a picture file into a frame: PNG, or PGM/PPM (P2, P3, P5, P6).
// A missing, unreadable or malformed file gives nothing and an error.
std::optional<GrayFrame> loadFrameImage(const std::filesystem::path& path, Error* error = nullptr);
// Writes a frame as binary PGM (P5).
bool writeFramePgm(const std::filesystem::path& path, const GrayFrame& frame);

// What the capture's camera sees, one frame at a time.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual std::optional<GrayFrame> nextFrame() = 0;
};

// A camera held over a still picture: the same frame every time.
class ImageFrameSource : public FrameSource {
public:
    explicit ImageFrameSource(GrayFrame frame) : frame_(std::move(frame)) {}
    // Reads the file once; a bad file yields no frames (see error()).
    explicit ImageFrameSource(const std::filesystem::path& path);

    std::optional<GrayFrame> nextFrame() override { return frame_; }
    const std::optional<Error>& error() const { return error_; }

private:
    std::optional<GrayFrame> frame_;
    std::optional<Error> error_;
};

}  // namespace platform
