// The Weibo API's user reply as the sign-in reads it: not JSON, a refusal
// ("error", "error_code") or the user's fields.
#include "core/util/StringExtensions.hpp"
#include "platform/foundation/Json.hpp"
#include "screens/account/LoginText.hpp"
#include "tests/fuzz/FuzzHome.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reply = platform::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply.is_object()) return 0;
    if (reply.contains("error")) {
        (void)StringExtensions::fillFormat("登录失败！%@ - %@",
                              {logintext::text(reply.value("error_code", nlohmann::json())), logintext::text(reply["error"])});
        return 0;
    }
    for (const char* key : {"screen_name", "idstr", "profile_image_url"}) (void)logintext::field(reply, key);
    return 0;
}
