#pragma once
#include <string_view>

namespace platform {

// Named moments of the writes that must survive a kill (a download moved
// into place, a playlist written, a download record updated). Normally
// nothing happens. The kill tests start a process with
//   MATCHDAY_KILL_AT=<name>:<n>[:<microseconds>]
// and that process kills itself with SIGKILL at the n-th arrival at <name>
// (counting from 1), after the given delay when there is one: the delay
// runs on another thread, so the kill lands inside whatever follows the
// point. Names are "<what>.before" and "<what>.after" with <what> one of
// "rename", "playlist", "record".
void killPoint(std::string_view name);

}  // namespace platform
