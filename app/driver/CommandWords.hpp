#pragma once
#include <string>
#include <vector>

// Reading a command line's words and numbers.
namespace command_words {

// Words of a command: spaces separate them, double quotes keep one together.
std::vector<std::string> words(const std::string& line);
// The text after the first n words, trimmed; outer quotes removed.
std::string restAfter(const std::string& line, int n);
// A whole non-negative number, or -1.
long wholeNumber(const std::string& s);
// Seconds given as a plain positive number (up to a day), or -1.
double seconds(const std::string& s);

}  // namespace command_words
