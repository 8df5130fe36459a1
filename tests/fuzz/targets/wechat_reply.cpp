// The WeChat API's replies (the token exchange and the user info) as the
// sign-in reads them: a JSON object, then its fields as texts.
#include "core/util/StringExtensions.hpp"
#include "platform/foundation/Json.hpp"
#include "screens/account/LoginText.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reply = platform::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply.is_object()) return 0;  // the client's "not a JSON object" failure
    for (const char* key : {"access_token", "openid", "errmsg", "nickname", "headimgurl", "errcode"}) {
        (void)logintext::field(reply, key);
    }
    (void)StringExtensions::fillFormat("登录失败！%@ - %@", {logintext::field(reply, "errcode"), logintext::field(reply, "errmsg")});
    return 0;
}
