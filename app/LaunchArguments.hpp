#pragma once
#include <string>
#include <vector>

#include "platform/foundation/Environment.hpp"

// The command line of the `matchday` program, read into the environment it
// runs in. Addresses must be http or https and get a trailing "/" (paths
// are appended to them); the run time must be a finite positive number.
struct LaunchArguments {
    enum class Outcome { Run, Help, Invalid };

    Outcome outcome = Outcome::Run;
    std::string message;  // why the arguments were refused
    double runFor = -1;   // seconds to run the main loop; negative: until stopped

    static LaunchArguments parse(const std::vector<std::string>& args, platform::Environment& env);
};
