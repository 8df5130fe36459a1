#pragma once
#include <string>

namespace platform::media {

// The libavformat protocols an opening may use: those of a network
// address (its HLS segments and keys included), and those of a file.
inline constexpr const char* kNetworkProtocols = "http,https,tcp,tls,crypto";
inline constexpr const char* kFileProtocols = "file,crypto";

// The media libraries' process-wide set-up (their log silenced, the
// network readied), done once whoever opens media first.
void initialiseMediaLibraries();

// A libav error code as its text.
std::string describeMediaError(int code);

// An http or https address, read through the network protocols.
inline bool isNetworkAddress(const std::string& address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

}  // namespace platform::media
