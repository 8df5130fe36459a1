#pragma once
#include <optional>
#include <string>
#include <string_view>

// Dotted version texts ("1.10.2") compared part by part as whole numbers.
// A part reads its leading digits (none: 0) and may be of any length:
// no part can overflow.
namespace version {

// -1, 0 or 1 as part a is smaller, equal or greater than part b.
int compareParts(std::string_view a, std::string_view b);

// Whether the store's version is no newer than the running one. No store
// version, or an empty one, is never newer. A store version equal to a
// leading run of the running version's parts ("1.2" vs "1.2.1") is not
// newer; one with parts the running version lacks ("1.2.1" vs "1.2") is.
bool isLatest(const std::optional<std::string>& storeVersion, const std::string& runningVersion);

}  // namespace version
