#pragma once
#include <string>

#include "app/CommandDriver.hpp"

// Reaching screens and leaving them as a person would.
namespace screen_opening {

// Shows a screen as a person would reach it: pushed on the navigation
// stack shown, or presented over everything (in a navigation controller
// of its own when it is not one).
bool showScreen(const CommandDriver::Opener& opener, const std::string& arg, std::string& error);
// The back (or close) button of the screen on top, or what the phone
// offers in its place.
bool goBack(std::string& error);

}  // namespace screen_opening
