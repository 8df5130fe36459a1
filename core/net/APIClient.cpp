/*
 * Implements the shared API client. Each GET and POST copies the caller's parameters, sets
 * "version" on the copy, and wraps both callbacks so the client can follow whether the server is
 * reachable. One flag, unreachable_, is shared by all requests: a reply clears it, a failure of
 * another kind clears it, and the first unreachable failure sets it and calls the listener. The
 * caller's own callback runs after that bookkeeping.
 */
#include "core/net/APIClient.hpp"

#include "platform/foundation/SharedInstance.hpp"
#include "platform/net/HttpReply.hpp"

APIClient& APIClient::sharedClient() {
    // Built once from the current environment's API base address and short version; the
    // constructor is private, so make_unique cannot reach it and an explicit new is used.
    return platform::sharedInstance<APIClient>([] {
        auto& env = platform::Environment::current();
        return std::unique_ptr<APIClient>(new APIClient(env.apiBaseUrl, env.shortVersion()));
    });
}

APIClient::APIClient(std::string baseUrl, std::string version)
    : platform::HttpClient(std::move(baseUrl), kTimeoutSeconds), version_(std::move(version)) {}

bool APIClient::isUnreachable(const platform::Error& error) {
    // Errors of any other domain return false, so only failures to reach or trust the server get
    // to the switch.
    if (error.domain != platform::kURLErrorDomain) return false;
    switch (error.code) {
        case platform::kURLErrorTimedOut:
        case platform::kURLErrorCannotFindHost:
        case platform::kURLErrorCannotConnectToHost:
        case platform::kURLErrorNetworkConnectionLost:
        case platform::kURLErrorSecureConnectionFailed:
        // A certificate the client refuses counts too: the connection never yields a usable reply.
        case platform::kURLErrorServerCertificateUntrusted:
            return true;
        default:
            return false;
    }
}

// Every reply that arrives ends a run of failures; the first unreachable
// failure of a run is told. Callbacks come on the main loop, where the
// client lives.
APIClient::Success APIClient::watched(Success success) {
    // Captures this: the callback writes the client's flag, so the client must still exist when
    // the reply arrives.
    return [this, success = std::move(success)](const platform::RequestOperation& op, const nlohmann::json& reply) {
        unreachable_ = false;
        if (success) success(op, reply);
    };
}

APIClient::Failure APIClient::watched(Failure failure) {
    return [this, failure = std::move(failure)](const platform::RequestOperation& op, const platform::Error& error) {
        // Any other failure ends the run of unreachable failures, just as a reply would.
        if (!isUnreachable(error)) {
            unreachable_ = false;
        } else if (!unreachable_) {
            unreachable_ = true;
            if (unreachableListener_) unreachableListener_(baseUrl(), error);
        }
        if (failure) failure(op, error);
    };
}

platform::Dictionary& APIClient::addArgs(platform::Dictionary& params) const {
    // Assignment overwrites any "version" the caller passed. It mutates the dictionary it is
    // given, which is why each request passes a copy.
    params["version"] = version_;
    return params;
}

std::shared_ptr<platform::RequestOperation> APIClient::GET(const std::string& path,
                                                           const platform::Dictionary& params, Success success,
                                                           Failure failure) {
    // Copied so the caller's dictionary is left as it was.
    platform::Dictionary args = params;
    return HttpClient::GET(path, addArgs(args), watched(std::move(success)), watched(std::move(failure)));
}

std::shared_ptr<platform::RequestOperation> APIClient::POST(const std::string& path,
                                                            const platform::Dictionary& params, Success success,
                                                            Failure failure) {
    platform::Dictionary args = params;
    return HttpClient::POST(path, addArgs(args), watched(std::move(success)), watched(std::move(failure)));
}

std::shared_ptr<platform::RequestOperation> APIClient::POST(const std::string& path,
                                                            const platform::Dictionary& params, BodyBuilder body,
                                                            Success success, Failure failure) {
    platform::Dictionary args = params;
    // The body builder passes through untouched; only the parameters get the version and only the
    // callbacks are wrapped.
    return HttpClient::POST(path, addArgs(args), std::move(body), watched(std::move(success)), watched(std::move(failure)));
}
