#pragma once
#include <string>

namespace platform::ui {

// What a button that shows only a picture does, by the picture's name
// ("btn_R" is "back"): the name the outline gives it. Empty for a
// picture not in the table.
std::string buttonRole(const std::string& imageName);

}  // namespace platform::ui
