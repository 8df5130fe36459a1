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
    bool interactive = false;  // commands from standard input
    std::string script;        // commands from this file
    std::string snapshots;     // folder for the snapshots a script names
    std::size_t openNotification = 0;  // the notification-centre entry (from 1) that launches the app; 0: none
    std::size_t pushServiceFails = 0;  // answers the push service fails from launch (its first bind among them)

    static LaunchArguments parse(const std::vector<std::string>& args, platform::Environment& env);
};
