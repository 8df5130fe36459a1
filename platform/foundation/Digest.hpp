#pragma once
#include <string>
#include <string_view>

namespace platform {

// MD5 of the bytes as 32 lower-case hex digits (OpenSSL); the names of
// cached and partial files are made from it.
std::string md5Hex(std::string_view bytes);

}  // namespace platform
