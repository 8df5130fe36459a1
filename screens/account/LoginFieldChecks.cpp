/*
 * Checks the sign-in and registration form fields using ICU regular expressions that may match
 * anywhere in the text. Each pattern is compiled on first use into a function-local static. The
 * registration checks run in a fixed order and stop at the first failure, returning that failure's
 * toast text.
 */
#include "screens/account/LoginFieldChecks.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

#include "core/util/Tools.hpp"
#include "platform/foundation/Strings.hpp"

namespace LoginFieldChecks {

namespace {

constexpr std::size_t kMinPasswordLength = 6;
// These bound the value Tools::convertToInt gives for the nickname, and both bounds are inclusive:
// 3 and 26 pass, while 2 and 27 fail.
constexpr std::int32_t kMinNicknameWeight = 3;
constexpr std::int32_t kMaxNicknameWeight = 26;

// Compiled once; a pattern that does not compile matches nothing.
std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

// Any failure counts as no match rather than an error, including a null pattern from a failed
// compile, a matcher that cannot be made, or an error raised during find.
bool search(const icu::RegexPattern* pattern, const std::string& text) {
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

}  // namespace

bool containsEmail(const std::string& text) {
    // The static is initialised once, on the first call, and later calls reuse the compiled
    // pattern.
    static const auto pattern = compile(kEmailPattern);
    return search(pattern.get(), text);
}

bool containsUserNumber(const std::string& text) {
    static const auto pattern = compile(kUserNumberPattern);
    return search(pattern.get(), text);
}

// The e-mail test runs first. A text holding either kind of match anywhere passes; for example "id
// 42" passes on the number alone.
bool isSignInAccount(const std::string& text) { return containsEmail(text) || containsUserNumber(text); }

std::optional<std::string> registrationFailure(const std::string& email, const std::string& password,
                                               const std::string& nickname) {
    // The order is e-mail, then password, then nickname. With a bad e-mail and a short password,
    // only the e-mail text comes back.
    if (!containsEmail(email)) return kBadEmailText;
    // The password length is measured by platform::strings::utf16Length, not by the byte count of
    // the UTF-8 string.
    if (platform::strings::utf16Length(password) < kMinPasswordLength) return kShortPasswordText;
    auto weight = Tools::convertToInt(nickname);
    if (weight < kMinNicknameWeight) return kShortNicknameText;
    if (weight > kMaxNicknameWeight) return kLongNicknameText;
    return std::nullopt;
}

}  // namespace LoginFieldChecks
