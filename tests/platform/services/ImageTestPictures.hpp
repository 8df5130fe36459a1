#pragma once
// Pictures for the image tests: the sample pictures on disk and hostile
// ones made from them.
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>
#include <sstream>
#include <string>

namespace imagetest {

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string samplePicture(const std::string& name) {
    return readBytes(std::string(MATCHDAY_SAMPLE_DATA_DIR) + "/images/" + name);
}

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string bigEndian(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A valid PNG signature and header chunk declaring width x height RGBA,
// then a few bytes of image data: a decompression bomb's opening.
inline std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    std::string ihdr = "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    std::string idat = "IDAT" + std::string("\x78\x9c\x63\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + ihdr + bigEndian(crc32(ihdr)) + bigEndian(5) + idat +
           bigEndian(crc32(idat));
}

// The JPEG with the size in its frame header replaced.
inline std::string jpegWithSize(std::string jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xff && (marker == 0xc0 || marker == 0xc2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width);
            break;
        }
    }
    return jpeg;
}

// A zlib stream of stored (uncompressed) blocks: inflating it gives the bytes back.
inline std::string storedZlib(const std::string& bytes) {
    std::string out("\x78\x01", 2);
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, bytes.size() - at);
        out += char(at + n == bytes.size() ? 1 : 0);
        out += {char(n & 0xff), char(n >> 8), char(~n & 0xff), char((~n >> 8) & 0xff)};
        out.append(bytes, at, n);
        at += n;
    } while (at < bytes.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return out + bigEndian(b << 16 | a);
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    return bigEndian(std::uint32_t(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A PNG of RGBA rows at 8 or 16 bits a sample, without gamma chunks;
// `rows` holds each row's filter byte and samples. `extra` bytes follow
// the rows in the same compressed stream, as in a decompression bomb.
inline std::string rgbaPng(std::uint32_t width, std::uint32_t height, int bitDepth, const std::string& rows,
                           std::size_t extra = 0) {
    std::string ihdr = bigEndian(width) + bigEndian(height) + char(bitDepth) + std::string("\x06\x00\x00\x00", 4);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", storedZlib(rows + std::string(extra, '\0'))) + pngChunk("IEND", "");
}

// A width x height picture of one colour, compressed by libpng.
inline std::string plainPng(int width, int height, std::uint8_t grey = 0) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4, grey);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    bytes.resize(size);
    return bytes;
}

// A JPEG stored as CMYK (YCCK), of one CMYK colour as Adobe writes it
// (inverted: 255 is no ink).
inline std::string cmykJpeg(int width, int height, const std::uint8_t cmyk[4]) {
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = cmyk[i % 4];
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle, pixels.data(), width, 0, height, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 95, 0);
    std::string bytes = rc == 0 ? std::string(reinterpret_cast<char*>(jpeg), size) : std::string();
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

}  // namespace imagetest
