#pragma once
#include <string>

namespace platform {

// A failure as it travels between components: nothing is thrown.
struct Error {
    std::string domain;
    long code = 0;
    std::string description;
};

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";

}  // namespace platform
