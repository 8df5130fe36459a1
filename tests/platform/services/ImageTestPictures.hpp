#pragma once
// Pictures for the image tests: the sample pictures on disk and hostile
// ones made from them.
#include <cstdint>
#include <fstream>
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

}  // namespace imagetest
