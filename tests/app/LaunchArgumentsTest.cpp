/*
 * Checks LaunchArguments::parse row by row. Each argument list gives one outcome: Run, Invalid or
 * Help. On Run, the addresses land in a fresh platform::Environment, and the run time and counts
 * land in the parsed result. Addresses gain a trailing slash, and ftp, file and javascript
 * addresses are refused. Run times must be finite and above zero, and the notification and
 * push-fail counts must be whole numbers. Every row starts from a new Environment, so untouched
 * fields are checked against their defaults too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/LaunchArguments.hpp"

using Outcome = LaunchArguments::Outcome;

TEST(LaunchArguments, AddressesGetATrailingSlashAndRunTimesMustBeFinitePositive) {
    // Expected values default to the Environment's addresses and to a runFor of -1. A row only
    // spells out fields up to the last one its arguments change, filled in the declared order:
    // api, store, runFor, wechat, weibo.
    struct Case {
        std::vector<std::string> args;
        Outcome outcome;
        std::string api = "http://127.0.0.1:8787/";
        std::string store = "https://itunes.apple.com/";
        double runFor = -1;
        std::string wechat = "https://api.weixin.qq.com/";
        std::string weibo = "https://api.weibo.com/";
    };
    // Named copies of the two default addresses let the two-address row fill api and store by
    // position before reaching the last two fields.
    const std::string api = "http://127.0.0.1:8787/", store = "https://itunes.apple.com/";
    // 1e400 overflows a double to infinity and 1e-400 underflows to zero, so both fail the
    // finite-and-positive rule like nan, inf, 0 and -3. An option missing its value is Invalid,
    // and --help still wins when an unknown option follows it.
    const Case cases[] = {
        {{}, Outcome::Run},
        {{"--api", "http://127.0.0.1:9000"}, Outcome::Run, "http://127.0.0.1:9000/"},
        {{"--store", "http://127.0.0.1:37037"}, Outcome::Run, "http://127.0.0.1:8787/", "http://127.0.0.1:37037/"},
        {{"--store", "http://127.0.0.1:37037/"}, Outcome::Run, "http://127.0.0.1:8787/", "http://127.0.0.1:37037/"},
        {{"--store", "ftp://x/"}, Outcome::Invalid},
        {{"--api", "file:///etc"}, Outcome::Invalid},
        {{"--for", "2.5"}, Outcome::Run, "http://127.0.0.1:8787/", "https://itunes.apple.com/", 2.5},
        {{"--wechat-api", "http://127.0.0.1:9000", "--weibo-api", "http://127.0.0.1:9001/"}, Outcome::Run, api, store, -1,
         "http://127.0.0.1:9000/", "http://127.0.0.1:9001/"},
        {{"--wechat-api", "javascript:x"}, Outcome::Invalid},
        {{"--weibo-api"}, Outcome::Invalid},
        {{"--for", "nan"}, Outcome::Invalid},
        {{"--for", "inf"}, Outcome::Invalid},
        {{"--for", "1e400"}, Outcome::Invalid},
        {{"--for", "1e-400"}, Outcome::Invalid},
        {{"--for", "0"}, Outcome::Invalid},
        {{"--for", "-3"}, Outcome::Invalid},
        {{"--for"}, Outcome::Invalid},
        {{"--bogus"}, Outcome::Invalid},
        {{"--help", "--bogus"}, Outcome::Help},
    };
    for (const auto& c : cases) {
        std::string joined;
        // Joining the arguments into the trace shows which row failed.
        for (auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        platform::Environment env;
        auto parsed = LaunchArguments::parse(c.args, env);
        EXPECT_EQ(parsed.outcome, c.outcome);
        if (c.outcome != Outcome::Run) {
            // Invalid must come with a message and Help with none. The remaining fields are
            // compared only for Run.
            EXPECT_EQ(parsed.message.empty(), c.outcome == Outcome::Help);
            continue;
        }
        EXPECT_EQ(env.apiBaseUrl, c.api);
        EXPECT_EQ(env.storeLookupBaseUrl, c.store);
        // runFor stays -1 when --for is absent.
        EXPECT_EQ(parsed.runFor, c.runFor);
        EXPECT_EQ(env.weChatApiBaseUrl, c.wechat);
        EXPECT_EQ(env.weiboApiBaseUrl, c.weibo);
    }
}

// An expected 0 stands for Invalid. Zero, a negative, a non-number, a missing value and 1234567
// are all refused, leaving openNotification at 0; only 2 passes.
TEST(LaunchArguments, ANotificationToOpenIsAWholeNumberFromOne) {
    const std::pair<std::vector<std::string>, std::size_t> cases[] = {
        {{"--open-notification", "2"}, 2}, {{"--open-notification", "0"}, 0},   {{"--open-notification", "-1"}, 0},
        {{"--open-notification", "x"}, 0}, {{"--open-notification", "1234567"}, 0}, {{"--open-notification"}, 0},
    };
    for (const auto& [args, expected] : cases) {
        // The trace shows the value, or "(none)" for the row where the option has no value.
        SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
        platform::Environment env;
        auto parsed = LaunchArguments::parse(args, env);
        EXPECT_EQ(parsed.outcome, expected ? Outcome::Run : Outcome::Invalid);
        EXPECT_EQ(parsed.openNotification, expected);
    }
}

// --push-service-fails takes a whole count. Both 0 and "two" are Invalid, and pushServiceFails
// then stays 0.
TEST(LaunchArguments, AFailingPushServiceFailsAWholeNumberOfAnswers) {
    const std::pair<std::vector<std::string>, std::size_t> cases[] = {
        {{"--push-service-fails", "3"}, 3}, {{"--push-service-fails", "0"}, 0}, {{"--push-service-fails", "two"}, 0},
    };
    for (const auto& [args, expected] : cases) {
        // Every row here has a value, so args[1] exists.
        SCOPED_TRACE(args[1]);
        platform::Environment env;
        auto parsed = LaunchArguments::parse(args, env);
        EXPECT_EQ(parsed.outcome, expected ? Outcome::Run : Outcome::Invalid);
        EXPECT_EQ(parsed.pushServiceFails, expected);
    }
}
