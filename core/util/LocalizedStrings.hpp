#pragma once
#include <string>

// The app's own localised strings: "Localizable.strings" (a property-list
// dictionary) in the bundle's "<language>.lproj" folders, tried for each
// preferred language and then the development language "zh-Hans". A key
// found nowhere is its own text.
namespace LocalizedStrings {

std::string lookup(const std::string& key);

}  // namespace LocalizedStrings
