#pragma once
#include <cstdint>
#include <string>

#include "platform/net/HttpClient.hpp"

// The download reply headers the app reads, apart from the transfer.
namespace platform::download {

// "bytes 100-199/1000" -> first 100, last 199, total 1000 (-1 for "*").
// False for anything else, a last before the first included.
bool parseContentRange(const std::string& value, std::int64_t& first, std::int64_t& last, std::int64_t& total);

// The whole file's size the media server announces ("X-Filesize"); 0 when
// it is missing or no number.
std::int64_t fileSizeHeader(const HttpHeaders& headers);

}  // namespace platform::download
