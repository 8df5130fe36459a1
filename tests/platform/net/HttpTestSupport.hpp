#pragma once
#include <nlohmann/json.hpp>

#include "platform/foundation/RunLoop.hpp"
#include "platform/net/HttpClient.hpp"

// Counts and keeps what a request's callbacks received.
struct CallbackRecorder {
    int successes = 0;
    int failures = 0;
    nlohmann::json reply;
    platform::Error error;
    platform::HttpResponse response;

    platform::HttpClient::Success success() {
        return [this](const platform::RequestOperation& op, const nlohmann::json& r) {
            ++successes;
            reply = r;
            response = op.response();
        };
    }
    platform::HttpClient::Failure failure() {
        return [this](const platform::RequestOperation& op, const platform::Error& e) {
            ++failures;
            error = e;
            response = op.response();
        };
    }
    int calls() const { return successes + failures; }
};

// Gives anything already posted to the main loop its chance to run.
inline void drainMainLoop() {
    for (int i = 0; i < 3; ++i) platform::RunLoop::main().runOnce(0);
}
