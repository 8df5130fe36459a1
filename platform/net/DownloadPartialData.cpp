#include "platform/net/DownloadPartialData.hpp"

#include <openssl/evp.h>

#include <cstdio>

#include "platform/foundation/Environment.hpp"

namespace platform::download {

std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char byte[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

std::filesystem::path partialDataPath(const std::filesystem::path& target) {
    return Environment::current().caches() / "Incomplete" / md5Hex(target.lexically_normal().string());
}

}  // namespace platform::download
