/*
 * Keeps registration state and the notification centre's pushes for the shared instance.
 * Registration calls record their types and post the result to the main loop: either the settings
 * callback or the device token. The token derives from the app home's path, so it stays the same
 * across launches of that home. deliver() gives a payload straight to the receiver while the app
 * is active; otherwise it appends it to delivered_. delivered_ is rewritten to a property list
 * after each change and read back when the instance is made.
 */
#include "platform/services/RemoteNotifications.hpp"

#include "platform/foundation/Digest.hpp"
#include "platform/foundation/Environment.hpp"
#include "platform/foundation/PropertyList.hpp"
#include "platform/foundation/RunLoop.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/ui/Application.hpp"

namespace platform {

namespace {

void appendHex(Data& out, const std::string& hex) {
    // Two hex digits make one byte, so "a1ff" gives 0xa1 0xff; an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
}

}  // namespace

RemoteNotifications& RemoteNotifications::shared() { return sharedInstance<RemoteNotifications>(); }

std::filesystem::path RemoteNotifications::deliveredStorePath() {
    return Environment::current().library() / "DeliveredPushes.plist";
}

RemoteNotifications::RemoteNotifications() {
    auto stored = plist::readFile(deliveredStorePath());
    // A missing or malformed file leaves the centre empty; entries without a dictionary payload
    // are skipped, and a missing arrival reads as 0.
    if (!stored || !stored->asArray()) return;
    for (auto& v : *stored->asArray()) {
        const auto* entry = v.asDictionary();
        const auto* payload = entry ? find(*entry, "payload") : nullptr;
        if (!payload || !payload->asDictionary()) continue;
        const auto* arrived = find(*entry, "arrived");
        delivered_.push_back({*payload->asDictionary(), arrived && arrived->asDate() ? arrived->asDate()->seconds : 0});
    }
}

void RemoteNotifications::save() const {
    Array all;
    for (auto& p : delivered_) all.push_back(Dictionary{{"payload", p.payload}, {"arrived", Date{p.arrived}}});
    plist::writeFileAtomically(deliveredStorePath(), Value(std::move(all)));
}

Data RemoteNotifications::deviceToken() {
    std::error_code ec;
    auto home = std::filesystem::weakly_canonical(std::filesystem::absolute(Environment::current().home), ec).string();
    Data token;
    // Two 16-byte digests of the home path make the 32-byte token.
    appendHex(token, md5Hex("device token 1 " + home));
    appendHex(token, md5Hex("device token 2 " + home));
    return token;
}

void RemoteNotifications::registerUserNotificationSettings(int types, std::function<void()> didRegister) {
    settingsTypes_ = types;
    // The user's answer arrives later, never inside the call.
    if (didRegister) RunLoop::main().post(std::move(didRegister));
}

void RemoteNotifications::registerForRemoteNotifications() {
    registered_ = true;
    handTokenLater();
}

void RemoteNotifications::registerForRemoteNotificationTypes(int types) {
    legacyTypes_ = types;
    registered_ = true;
    handTokenLater();
}

void RemoteNotifications::handTokenLater() {
    // The service's answer comes on the main loop; an instance reset
    // meanwhile (between tests) drops it.
    std::weak_ptr<int> alive = alive_;
    RunLoop::main().post([this, alive] {
        // alive_ dies with the instance, so a stale post never touches it; the receiver is read
        // now, so one set after registering still gets the token.
        if (!alive.lock() || !tokenReceiver_) return;
        // Copied so the receiver may replace itself while it runs.
        auto receiver = tokenReceiver_;
        receiver(deviceToken());
    });
}

void RemoteNotifications::deliver(const Dictionary& payload) {
    bool inFront = ui::Application::shared().applicationState.get() == ui::ApplicationState::Active;
    // Without a receiver the push goes to the centre even when the app is active.
    if (receiver_ && inFront) {
        receiver_(payload);
        return;
    }
    delivered_.push_back({payload, RunLoop::main().now()});
    save();
}

std::optional<Dictionary> RemoteNotifications::takeDelivered(std::size_t index) {
    if (index >= delivered_.size()) return std::nullopt;
    Dictionary payload = std::move(delivered_[index].payload);
    delivered_.erase(delivered_.begin() + static_cast<std::ptrdiff_t>(index));
    save();
    return payload;
}

bool RemoteNotifications::openDelivered(std::size_t index) {
    // Checked before taking, so a false answer leaves the push in the centre.
    if (!receiver_ || index >= delivered_.size()) return false;
    auto payload = takeDelivered(index);
    // As with a local notification: the app is not active while the tap
    // hands the push over, and the tap brings it to the front.
    auto& app = ui::Application::shared();
    app.setState(ui::ApplicationState::Inactive);
    auto receiver = receiver_;
    receiver(*payload);
    app.setState(ui::ApplicationState::Active);
    return true;
}

}  // namespace platform
