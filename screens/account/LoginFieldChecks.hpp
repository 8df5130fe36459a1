#pragma once
#include <cstddef>
#include <optional>
#include <string>

// The sign-in screen's field checks. The patterns are searched anywhere in
// the text with Unicode word boundaries (ICU's \b: letters of any script are
// word characters, so "账号123" holds no user number).
namespace LoginFieldChecks {

inline constexpr const char* kEmailPattern = R"(\b([a-zA-Z0-9%_.+\-]+)@([a-zA-Z0-9.\-]+?\.[a-zA-Z]{2,6})\b)";
inline constexpr const char* kUserNumberPattern = R"(\b([0-9]+)\b)";

inline constexpr const char* kBadEmailText = "邮箱输入有误";
inline constexpr const char* kShortPasswordText = "密码不能少于6位数";
inline constexpr const char* kShortNicknameText = "昵称太短啦";
inline constexpr const char* kLongNicknameText = "昵称太长啦";

bool containsEmail(const std::string& text);
bool containsUserNumber(const std::string& text);
// The sign-in account: an e-mail address or else a user number.
bool isSignInAccount(const std::string& text);
// The registration checks in order; the first failure's toast text, or none.
std::optional<std::string> registrationFailure(const std::string& email, const std::string& password,
                                               const std::string& nickname);

}  // namespace LoginFieldChecks
