#pragma once
#include <string>

// The text the store writer stores with generation g: its length and bytes
// both follow g, so a file holding parts of two writes never matches.
inline std::string storeWriterPayload(long g) {
    std::string text = "g" + std::to_string(g) + ":";
    std::size_t length = 200 + std::size_t(g * 37 % 3000);
    for (std::size_t i = 0; text.size() < length; ++i) text += char('a' + (g * 31 + long(i) * 7) % 26);
    return text;
}
