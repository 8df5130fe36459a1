#pragma once
#include <optional>
#include <string>

// The signed-in user as kept in the settings store under
// "marvekUserInfoData": a dictionary of the user's six text fields (a field
// without a value has no key), with the uid encoded.
namespace StoredUserInfo {

inline constexpr const char* kKey = "marvekUserInfoData";

// Standard Base64 of the UTF-8 bytes (no line breaks), every "=" written
// as "!@#": "12345" -> "MTIzNDU!@#", "1234" -> "MTIzNA!@#!@#", "123" -> "MTIz".
std::string encodeUid(const std::string& uid);
// The reverse; none when the text is not such Base64 or its bytes are not UTF-8.
std::optional<std::string> decodeUid(const std::string& stored);

bool isValidUtf8(const std::string& bytes);

}  // namespace StoredUserInfo
