/*
 * Computes an MD5 digest with OpenSSL's one-shot EVP_Digest and writes it as lower-case hex, or
 * returns the empty string if the digest fails.
 */
#include "platform/foundation/Digest.hpp"

#include <openssl/evp.h>

namespace platform {

std::string md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) return "";
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (unsigned i = 0; i < size; ++i) {
        // High nibble first, so the byte 0xA3 becomes "a3".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

}  // namespace platform
