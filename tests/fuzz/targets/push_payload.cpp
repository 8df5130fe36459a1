// Push payloads and fired reminders, as the push service and the
// reminders hand them to the app delegate: "url" is the path the app routes
// ("match/<id>", "video/<id>"), followed at once in the background and after
// the alert's button when the app is active.
#include "platform/foundation/Json.hpp"
#include "platform/services/LocalNotifications.hpp"
#include "platform/ui/AlertView.hpp"
#include "platform/ui/Application.hpp"
#include "tests/fuzz/AppStage.hpp"
#include "tests/fuzz/FuzzHome.hpp"

namespace {

platform::Value toValue(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::boolean: return platform::Value(j.get<bool>());
        case nlohmann::json::value_t::number_integer: return platform::Value(static_cast<long long>(j.get<std::int64_t>()));
        case nlohmann::json::value_t::number_unsigned: return platform::Value(static_cast<double>(j.get<std::uint64_t>()));
        case nlohmann::json::value_t::number_float: return platform::Value(j.get<double>());
        case nlohmann::json::value_t::string: return platform::Value(j.get<std::string>());
        case nlohmann::json::value_t::array: {
            platform::Array a;
            for (auto& e : j) a.push_back(toValue(e));
            return platform::Value(std::move(a));
        }
        case nlohmann::json::value_t::object: {
            platform::Dictionary d;
            for (auto& [k, v] : j.items()) d[k] = toValue(v);
            return platform::Value(std::move(d));
        }
        default: return {};
    }
}

// Taps the first other button of every alert on screen ("查看": follow the path).
void confirmAlerts() {
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) {
        alert->dismissWithClickedButtonIndex(alert->firstOtherButtonIndex(), false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::AppStage::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::text(data, size);
    // platform::json bounds the nesting, so the conversion's recursion is bounded too.
    platform::Value value = toValue(platform::json::parse(text));
    platform::Dictionary payload;
    if (auto d = value.asDictionary()) payload = *d;
    auto& stage = fuzzsupport::AppStage::shared();
    auto& app = platform::ui::Application::shared();
    for (auto state : {platform::ui::ApplicationState::Background, platform::ui::ApplicationState::Active}) {
        app.setState(state);
        stage.delegate().didReceiveRemoteNotification(payload);
        confirmAlerts();
        platform::LocalNotification reminder;
        reminder.alertBody = text.substr(0, 200);
        reminder.userInfo = payload;
        stage.delegate().didReceiveLocalNotification(reminder);
        confirmAlerts();
        stage.settle();
        stage.reset();
    }
    return 0;
}
