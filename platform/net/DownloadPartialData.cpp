#include "platform/net/DownloadPartialData.hpp"

#include "platform/foundation/Digest.hpp"
#include "platform/foundation/Environment.hpp"

namespace platform::download {

std::filesystem::path partialDataPath(const std::filesystem::path& target) {
    return Environment::current().caches() / "Incomplete" / platform::md5Hex(target.lexically_normal().string());
}

}  // namespace platform::download
