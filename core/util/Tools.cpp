#include "core/util/Tools.hpp"

#include "core/net/APIClient.hpp"
#include "core/store/AppConfig.hpp"
#include "platform/foundation/Environment.hpp"

void Tools::isVerifyThrough() {
    APIClient::sharedClient().GET(
        "index.php?c=zvnoFour&a=isSaleing", {{"version", getAppVersion()}},
        [](const platform::RequestOperation&, const nlohmann::json& reply) {
            if (!reply.is_object() || reply.empty()) return;
            auto data = reply.find("data");
            if (data == reply.end() || !data->is_string()) return;
            const auto& text = data->get_ref<const std::string&>();
            if (text == "1") {
                AppConfig::sharedInstance().setValue(platform::Value(true), "isVerify");
            } else if (text == "2") {
                AppConfig::sharedInstance().setValue(platform::Value(false), "isVerify");
            }
        },
        [](const platform::RequestOperation&, const platform::Error&) {});
}

bool Tools::isAutoPlayVideo() { return AppConfig::sharedInstance().boolForKey("AutomaticPlay"); }
bool Tools::onlyPlayVideoWithWifi() { return AppConfig::sharedInstance().boolForKey("OnlyPlayWithWifi"); }
std::string Tools::getAppVersion() { return platform::Environment::current().shortVersion(); }
std::string Tools::appDisplayName() { return platform::Environment::current().displayName(); }
