/*
 * Installs a listener on the shared API client that turns each unreachable-server report into one
 * line for print, naming the base address and the error's description.
 */
#include "app/UnreachableServerReport.hpp"

#include "core/net/APIClient.hpp"

void reportUnreachableApiServer(std::function<void(const std::string& line)> print) {
    APIClient::sharedClient().setUnreachableListener(
        [print = std::move(print)](const std::string& base, const platform::Error& error) {
            print("matchday: cannot reach the API server at " + base + ": " + error.description);
        });
}
