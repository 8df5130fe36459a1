/*
 * Turns PNG and Netpbm picture files into 8-bit grey frames for the scanner, and writes frames
 * back out as binary PGM. loadFrameImage checks the first bytes and sends PNG files to libpng's
 * simplified reader and Netpbm files to a small parser, reporting failures through an optional
 * Error. ImageFrameSource loads its file once, when it is built, and keeps either the frame or the
 * error.
 */
#include "platform/services/ScannerFrameSource.hpp"

#include <png.h>

#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/foundation/Files.hpp"

namespace platform {

namespace {

// Both readers reject a larger side or file before allocating, so a header cannot ask for a huge
// pixel buffer.
constexpr int kMaxSide = 16384;
constexpr std::uintmax_t kMaxFileBytes = 256u * 1024 * 1024;

void setError(Error* error, long code, std::string text) {
    if (error) *error = Error{kCocoaErrorDomain, code, std::move(text)};
}

// Netpbm header fields: numbers separated by white space and # comments.
struct PnmReader {
    const std::string& data;
    std::size_t pos = 2;

    // Skips white space and whole # comment lines before each number. It answers nothing at the
    // end of the data or at a non-digit. A value is refused as soon as it passes 1000000, which
    // also keeps v from overflowing.
    std::optional<long> number() {
        for (;;) {
            while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
            if (pos < data.size() && data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        if (pos >= data.size() || !std::isdigit(static_cast<unsigned char>(data[pos]))) return std::nullopt;
        long v = 0;
        while (pos < data.size() && std::isdigit(static_cast<unsigned char>(data[pos]))) {
            v = v * 10 + (data[pos++] - '0');
            if (v > 1000000) return std::nullopt;
        }
        return v;
    }
};

std::optional<GrayFrame> parsePnm(const std::string& data, Error* error) {
    // The only caller comes here after matching 'P' and one of 2, 3, 5 or 6 in the first two
    // bytes, and PnmReader starts reading after them.
    char kind = data[1];
    bool ascii = kind == '2' || kind == '3';
    int channels = (kind == '3' || kind == '6') ? 3 : 1;
    PnmReader r{data};
    auto w = r.number();
    auto h = r.number();
    auto maxval = r.number();
    if (!w || !h || !maxval || *w <= 0 || *h <= 0 || *w > kMaxSide || *h > kMaxSide || *maxval <= 0 ||
        *maxval > 65535) {
        setError(error, 259, "malformed PGM/PPM header");
        return std::nullopt;
    }
    GrayFrame frame;
    frame.width = static_cast<int>(*w);
    frame.height = static_cast<int>(*h);
    std::size_t count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    frame.pixels.resize(count);
    int bytes = *maxval > 255 ? 2 : 1;
    if (!ascii) {
        ++r.pos;  // the single white-space byte after maxval
        // The whole binary pixel block is checked up front, so the reads in sample() cannot run
        // past the string. The first test keeps the subtraction from wrapping.
        if (data.size() < r.pos || data.size() - r.pos < count * channels * bytes) {
            setError(error, 259, "PGM/PPM pixel data cut short");
            return std::nullopt;
        }
    }
    auto sample = [&]() -> std::optional<long> {
        if (ascii) return r.number();
        long v = static_cast<unsigned char>(data[r.pos++]);
        // When maxval is above 255, each sample is two bytes, high byte first.
        if (bytes == 2) v = (v << 8) | static_cast<unsigned char>(data[r.pos++]);
        return v;
    };
    for (std::size_t i = 0; i < count; ++i) {
        long sum = 0;
        for (int c = 0; c < channels; ++c) {
            auto v = sample();
            if (!v || *v > *maxval) {
                setError(error, 259, "malformed PGM/PPM pixel data");
                return std::nullopt;
            }
            sum += *v;
        }
        // Scales the average of the channels to 0..255. With maxval 65535, an RGB pixel of 65535,
        // 0, 0 gives 65535 / 3 = 21845, then 21845 * 255 / 65535 = 85.
        frame.pixels[i] = static_cast<std::uint8_t>((sum / channels) * 255 / *maxval);
    }
    return frame;
}

std::optional<GrayFrame> readPng(const std::filesystem::path& path, Error* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        setError(error, 259, std::string("unreadable PNG: ") + image.message);
        return std::nullopt;
    }
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        setError(error, 259, "PNG of unusable size");
        return std::nullopt;
    }
    // The format must be set before PNG_IMAGE_SIZE. The buffer is then one byte per pixel, width *
    // height, as GrayFrame expects, and libpng converts the colour and depth.
    image.format = PNG_FORMAT_GRAY;
    GrayFrame frame;
    frame.width = static_cast<int>(image.width);
    frame.height = static_cast<int>(image.height);
    frame.pixels.resize(PNG_IMAGE_SIZE(image));
    // Transparent parts read as white paper.
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, frame.pixels.data(), 0, nullptr)) {
        setError(error, 259, std::string("unreadable PNG: ") + image.message);
        png_image_free(&image);
        return std::nullopt;
    }
    return frame;
}

}  // namespace

std::optional<GrayFrame> loadFrameImage(const std::filesystem::path& path, Error* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, 260, "no such image file: " + path.string());
        return std::nullopt;
    }
    char magic[8] = {};
    in.read(magic, sizeof magic);
    std::size_t got = static_cast<std::size_t>(in.gcount());
    // A file shorter than 8 bytes cannot match the PNG signature, so it only gets the Netpbm test.
    if (got == 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(magic), 0, 8) == 0) return readPng(path, error);
    if (got >= 2 && magic[0] == 'P' && (magic[1] == '2' || magic[1] == '3' || magic[1] == '5' || magic[1] == '6')) {
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        // A size that cannot be read counts as too large. The cap is checked before the whole file
        // is read into memory.
        if (ec || size > kMaxFileBytes) {
            setError(error, 259, "image file too large: " + path.string());
            return std::nullopt;
        }
        in.seekg(0);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return parsePnm(data, error);
    }
    setError(error, 259, "not a PNG, PGM or PPM image: " + path.string());
    return std::nullopt;
}

bool writeFramePgm(const std::filesystem::path& path, const GrayFrame& frame) {
    // Refuses a frame whose pixel count differs from width * height, so the header always matches
    // the bytes that follow it.
    if (frame.empty() || frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height) return false;
    std::string data = "P5\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n255\n";
    data.append(frame.pixels.begin(), frame.pixels.end());
    return files::writeAtomically(path, data);
}

ImageFrameSource::ImageFrameSource(const std::filesystem::path& path) {
    Error error;
    frame_ = loadFrameImage(path, &error);
    // Only a failed load sets error_. frame_ then stays empty, and nextFrame yields nothing every
    // time.
    if (!frame_) error_ = error;
}

}  // namespace platform
