#pragma once
#include <string>

#include "app/CommandDriver.hpp"

// Reaching screens and leaving them as a person would.
namespace screen_opening {

// Shows a screen as a person would reach it: pushed on the navigation
// stack shown, or presented over everything (in a navigation controller
// of its own when it is not one).
bool showScreen(const CommandDriver::Opener& opener, const std::string& arg, std::string& error);
// Taps the back (or close) button of the screen on top: the bar's left
// item (the system's back button included), else a button on the bar or
// on the screen that reads back or close; false (with error) when none shows.
bool goBack(std::string& error);

}  // namespace screen_opening
