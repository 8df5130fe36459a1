/*
 * Converts the stored uid to and from the header's Base64 form with OpenSSL. encodeUid encodes and
 * then swaps each "=" for the pad mark. decodeUid undoes the swap, rejects text that strict Base64
 * with trailing padding would not accept, decodes it, trims the padding bytes and requires the
 * result to be UTF-8.
 */
#include "core/store/StoredUserInfo.hpp"

#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace StoredUserInfo {

namespace {
constexpr const char* kPadMark = "!@#";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}
}  // namespace

std::string encodeUid(const std::string& uid) {
    // Four characters for each started group of three bytes, plus one for the terminator
    // EVP_EncodeBlock writes: 5 bytes need 9.
    std::vector<unsigned char> out(4 * ((uid.size() + 2) / 3) + 1);
    int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(uid.data()),
                            static_cast<int>(uid.size()));
    return replaceAll(std::string(reinterpret_cast<const char*>(out.data()), n > 0 ? n : 0), "=", kPadMark);
}

std::optional<std::string> decodeUid(const std::string& stored) {
    std::string base64 = replaceAll(stored, kPadMark, "=");
    if (base64.size() % 4 != 0) return std::nullopt;
    // EVP_DecodeBlock skips blanks at both ends; the stored text has none.
    for (char c : base64) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return std::nullopt;
    }
    std::size_t padding = 0;
    while (padding < base64.size() && padding < 2 && base64[base64.size() - 1 - padding] == '=') ++padding;
    // "=" only at the end.
    if (base64.find('=') < base64.size() - padding) return std::nullopt;
    std::vector<unsigned char> out(3 * (base64.size() / 4) + 1);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                            static_cast<int>(base64.size()));
    if (n < 0) return std::nullopt;
    // The decoder counts the padding as zero bytes.
    std::string text(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n) - padding);
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

bool isValidUtf8(const std::string& bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The continuation bytes must lie inside the string; a lead byte 0xE2 at the last-but-one
        // position fails here.
        if (i + extra >= n) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        static const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // For example, 0xC0 0x80 gives cp 0 with extra 1, which is below 0x80, so this overlong
        // form of NUL is refused.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace StoredUserInfo
