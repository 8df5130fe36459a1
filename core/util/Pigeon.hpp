#pragma once
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.hpp"

namespace platform {
class DispatchQueue;
}

// Tells the user that the store offers a newer version. At most once a
// day it asks the store's lookup service, on its own serial queue, for the
// latest version; when that is newer than the running one, it schedules one
// local notification for the next time the user leaves the app, and
// opening that notification opens the app's store page.
class Pigeon {
public:
    static constexpr const char* kDidFindNewVersionNotification = "PigeonDidFindNewVersionNotification";
    static constexpr const char* kLastCheckedTimeKey = "PIGEON_LAST_CHECKED_TIME_INTERVAL";
    // What the application object posts when it enters the background.
    static constexpr const char* kApplicationDidEnterBackgroundNotification =
        "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* kQueueLabel = "Pigeon";

    static Pigeon& sharedInstance();
    ~Pigeon();
    Pigeon(const Pigeon&) = delete;
    Pigeon& operator=(const Pigeon&) = delete;

    // Reminds at the next entry to the background once a newer version is found.
    void enableLocalNotification();
    // Stores the id and, when a day has passed since the last lookup, checks.
    void startWithAppleId(const std::string& appleId);
    // Opens the app's page in the store (main thread).
    void openInAppStore();

    // The once-a-day gate; a yes stores the current time at once.
    bool shouldCheck();
    // Yes unless the store's latest version is newer than the running one.
    bool isLatestVersion() const;
    void addObserverOnApplicationDidEnterBackground();
    void scheduleUpdateNotification();
    std::string localizedStringForKey(const std::string& key);
    // The resource bundle's folder whose strings this class shows.
    const std::filesystem::path& localizedBundle();

    const std::string& appleId() const { return appleId_; }
    void setAppleId(std::string id) { appleId_ = std::move(id); }
    const std::optional<std::string>& latestVersion() const { return latestVersion_; }
    void setLatestVersion(std::optional<std::string> v) { latestVersion_ = std::move(v); }
    const std::string& updateMessage() const { return updateMessage_; }
    void setUpdateMessage(std::string m) { updateMessage_ = std::move(m); }
    double notifyInterval() const { return notifyInterval_; }
    void setNotifyInterval(double seconds) { notifyInterval_ = seconds; }
    const std::string& countyCode() const { return countyCode_; }
    void setCountyCode(std::string code) { countyCode_ = std::move(code); }

    // Whether a lookup is queued or running (tests wait on this).
    bool isLookingUp() const { return lookupsInFlight_ > 0; }

private:
    Pigeon();
    void fetchLatestVersionFromAppStore();
    void lookupFinished(std::optional<std::string> version);

    std::string appleId_;
    std::optional<std::string> latestVersion_;
    std::string updateMessage_;
    double notifyInterval_ = 86400;
    std::string countyCode_;

    std::optional<std::filesystem::path> localizedBundle_;

    // Observers and queued hand-backs hold this weakly: they end with us.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<platform::DispatchQueue> queue_;
    int lookupsInFlight_ = 0;
    std::optional<platform::NotificationCenter::ObserverId> foundObserver_;
    std::optional<platform::NotificationCenter::ObserverId> backgroundObserver_;
};
