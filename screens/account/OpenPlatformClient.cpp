/*
 * Wraps an HTTP client with a 30-second setting for JSON GETs against one base address. It keeps
 * every operation it starts in running_, so the destructor can cancel whatever is still in flight.
 * Each GET first drops finished or cancelled operations from the list, then adds the new one.
 */
#include "screens/account/OpenPlatformClient.hpp"

OpenPlatformClient::OpenPlatformClient(std::string baseUrl) : http_(std::move(baseUrl), 30) {
    // WeChat serves its JSON objects as plain text: they are replies all the same.
    http_.setAcceptableContentTypes({"application/json", "text/json", "text/javascript", "text/plain"});
}

OpenPlatformClient::~OpenPlatformClient() {
    // Cancelling each operation still held keeps its callbacks, which capture the caller's
    // closures, from firing once the client is gone.
    for (auto& op : running_) op->cancel();
}

void OpenPlatformClient::GET(const std::string& path, const platform::Dictionary& query, Success success,
                             Failure failure) {
    // Pruning here keeps running_ limited to live requests plus the one being added.
    std::erase_if(running_, [](const auto& op) { return op->isFinished() || op->isCancelled(); });
    auto op = http_.GET(
        path, query, [success](const platform::RequestOperation&, const nlohmann::json& reply) { success(reply); },
        [failure](const platform::RequestOperation& op, const platform::Error& error) {
            // A response status of 0 means no answer came back, so `replied` is false for
            // transport failures and true when the platform answered with something unacceptable.
            failure(error, op.response().status != 0);
        });
    running_.push_back(op);
}
