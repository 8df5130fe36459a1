/*
 * Reads the program's command-line words into a LaunchArguments and into the environment passed
 * in, one word at a time from the first. `--help` or `-h` stops reading at once, `--interactive`
 * stands alone, and every other known option takes the word after it as its value. Addresses go
 * through readBaseAddress and counts through positiveWholeNumber. The environment is written while
 * reading, so a later refusal leaves earlier addresses and home already set in it.
 */
#include "app/LaunchArguments.hpp"

#include <cmath>

#include "platform/foundation/Strings.hpp"

namespace {

// A base address as the clients join paths to it: "http://host:port/".
bool readBaseAddress(const std::string& text, std::string& out) {
    if (!platform::strings::isWebAddress(text)) return false;
    out = text;
    if (out.back() != '/') out += '/';
    return true;
}

// A whole number from 1 (up to six digits), else 0.
std::size_t positiveWholeNumber(const std::string& text) {
    // With at most six digits the largest value is 999999, so `n` cannot overflow. "0" or "000"
    // give 0, as any other character does, and callers refuse that result.
    if (text.empty() || text.size() > 6) return 0;
    std::size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

}  // namespace

LaunchArguments LaunchArguments::parse(const std::vector<std::string>& args, platform::Environment& env) {
    LaunchArguments result;
    // The refusal marks the result Invalid, stores the message and hands back a copy. Callers
    // return that copy at once, so fields set from earlier words stay in it.
    auto refuse = [&](std::string message) {
        result.outcome = Outcome::Invalid;
        result.message = std::move(message);
        return result;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help wins even over later unknown words, because the words after it are never read.
        if (arg == "--help" || arg == "-h") {
            result.outcome = Outcome::Help;
            return result;
        }
        if (arg == "--interactive") {
            result.interactive = true;
            continue;
        }
        // Any word that is not a known option is refused here, including a value with no option in
        // front of it.
        if (arg != "--home" && arg != "--api" && arg != "--store" && arg != "--wechat-api" && arg != "--weibo-api" &&
            arg != "--for" && arg != "--script" && arg != "--snapshots" && arg != "--open-notification" &&
            arg != "--push-service-fails") {
            return refuse("unknown argument " + arg);
        }
        // An option given as the last word has no value to take.
        if (i + 1 >= args.size()) return refuse(arg + " needs a value");
        // The index moves past the value, so the loop does not read the value again as an
        // argument.
        const std::string& value = args[++i];
        // A repeated option takes the value of its last use, since each use overwrites the field.
        if (arg == "--home") {
            env.home = value;
        } else if (arg == "--script") {
            result.script = value;
        } else if (arg == "--snapshots") {
            result.snapshots = value;
        } else if (arg == "--open-notification") {
            // For example "3" gives 3, while "-1", "1.5" or "1e3" give 0 and are refused.
            result.openNotification = positiveWholeNumber(value);
            if (result.openNotification == 0) {
                return refuse("--open-notification needs the number of a notification (from 1)");
            }
        } else if (arg == "--push-service-fails") {
            result.pushServiceFails = positiveWholeNumber(value);
            if (result.pushServiceFails == 0) {
                return refuse("--push-service-fails needs a number of answers (from 1)");
            }
        } else if (arg == "--api") {
            if (!readBaseAddress(value, env.apiBaseUrl)) return refuse("--api must be an http or https address");
        } else if (arg == "--store") {
            if (!readBaseAddress(value, env.storeLookupBaseUrl)) {
                return refuse("--store must be an http or https address");
            }
        } else if (arg == "--wechat-api") {
            if (!readBaseAddress(value, env.weChatApiBaseUrl)) {
                return refuse("--wechat-api must be an http or https address");
            }
        } else if (arg == "--weibo-api") {
            if (!readBaseAddress(value, env.weiboApiBaseUrl)) {
                return refuse("--weibo-api must be an http or https address");
            }
        } else {
            // Only `--for` is left in the list by this point, so the final branch reads its number
            // of seconds.
            result.runFor = platform::strings::doubleValue(value);
            // NaN fails every comparison, so finiteness is asked first.
            if (!std::isfinite(result.runFor) || result.runFor <= 0) {
                return refuse("--for needs a positive number of seconds");
            }
        }
    }
    // The outcome is still Run here, because Help and Invalid both return earlier.
    return result;
}
