#pragma once
#include <chrono>
#include <cstddef>
#include <string>

namespace fuzzsupport {

// Sends `bytes` on a new connection to 127.0.0.1:`port`, ends the sending
// side when `endSending`, and reads until the server closes or `wait` is
// over: false then (the server kept the connection open). Up to
// `replyCap` bytes of what came back go to `reply` when it is given.
// Signals (libFuzzer's own alarm) interrupt a wait without ending it.
bool closedAfterSending(int port, const std::string& bytes, bool endSending, std::chrono::milliseconds wait,
                        std::string* reply = nullptr, std::size_t replyCap = 4u << 20);

}  // namespace fuzzsupport
