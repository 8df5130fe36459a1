#pragma once
#include <chrono>

namespace testsupport {

// A new TCP connection to 127.0.0.1:port, or -1 when it could not be made.
// A receive buffer above 0 is set before connecting, so the server sees that
// small a window from the first byte; a receive time-out above 0 bounds each
// recv, so a server that hangs fails the test instead of stalling it.
int connectToLoopback(int port, int receiveBuffer = 0, std::chrono::seconds receiveTimeout = {});

}  // namespace testsupport
