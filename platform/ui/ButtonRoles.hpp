#pragma once
#include <string>

namespace platform::ui {

// What a button that shows only a picture does, by the picture's name
// ("btn_R" is "back"): the name the outline gives it. Empty for a
// picture not in the table.
std::string buttonRole(const std::string& imageName);

// What a button shows whose picture was fetched from an address (the
// address is no name): a person's when the picture is drawn round.
std::string fetchedPictureRole(bool round);

}  // namespace platform::ui
