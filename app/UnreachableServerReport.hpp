#pragma once
#include <functional>
#include <string>

// Has the API client tell, in one line, when its requests stop reaching the
// server: the address and the error (once per run of such failures).
void reportUnreachableApiServer(std::function<void(const std::string& line)> print);
