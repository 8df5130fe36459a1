#pragma once
#include <nlohmann/json.hpp>

#include <optional>

#include "core/net/APIClient.hpp"
#include "core/store/UserModel.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "tests/support/AppHome.hpp"

namespace testsupport {

// The sample server's demo account and the MD5 of its password "123456".
inline constexpr const char* kDemoEmail = "demo@example.com";
inline constexpr const char* kDemoPasswordMd5 = "e10adc3949ba59abbe56e057f20f883e";

// Signs the demo account in through the app's API client, so the server's
// session cookie lands in the cookie store. True when the server said yes.
inline bool signInDemoAccount() {
    bool answered = false, accepted = false;
    APIClient::sharedClient().POST(
        "index.php?c=zvnoFour&a=login", {{"email", kDemoEmail}, {"pwd", kDemoPasswordMd5}},
        [&](const platform::RequestOperation&, const nlohmann::json& reply) {
            accepted = reply.value("status", nlohmann::json()).dump().find("200") != std::string::npos;
            answered = true;
        },
        [&](const platform::RequestOperation&, const platform::Error&) { answered = true; });
    platform::RunLoop::main().runUntil([&] { return answered; }, kTestWaitLimit);
    return accepted;
}

// Asks the server for the signed-in user's record again; its error, if any.
inline std::optional<platform::Error> reloadUserInfo() {
    bool done = false;
    std::optional<platform::Error> error;
    UserModel::sharedUser().reloadUserInfo({}, [&](auto, auto e) {
        error = std::move(e);
        done = true;
    });
    if (!platform::RunLoop::main().runUntil([&] { return done; }, kTestWaitLimit))
        return platform::Error{"test", -1, "timed out waiting for the user's record"};
    return error;
}

}  // namespace testsupport
