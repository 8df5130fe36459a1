#pragma once
#include <atomic>
#include <string>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/Error.hpp"

namespace platform {

// The application store as the app reaches it: its lookup service over
// HTTP, whose base address is a setting (tests point it at a local
// server), and the address of an application's page in the store.
class StoreLookup {
public:
    static constexpr const char* kDefaultLookupBase = "https://itunes.apple.com/";
    static constexpr const char* kStorePageBase = "itms-apps://itunes.apple.com/";

    static StoreLookup& shared();

    const std::string& lookupBase() const { return lookupBase_; }
    // An address ending in "/" (one is added when missing).
    void setLookupBase(std::string base);

    // "<base>[<country>/]lookup?id=<id>", id and country percent-encoded.
    std::string lookupUrl(const std::string& appId, const std::string& country = "") const;
    // "itms-apps://<store host>/app/id<id>".
    static std::string storePageUrl(const std::string& appId);
    static constexpr const char* kReviewPageBase = "http://itunes.apple.com/";
    // The store's page of user reviews of the application.
    static std::string reviewPageUrl(const std::string& appId);

    struct Reply {
        bool ok = false;  // a 2xx answer arrived
        long status = 0;
        std::string body;
        Error error;
    };
    // A lookup reply beyond this is refused (error -1103) rather than kept.
    static constexpr std::size_t kMaxReplyBytes = 4 * 1024 * 1024;

    // One blocking GET, only http or https (redirects too); for a worker
    // queue, never the main thread. `cancelled` is polled while it waits.
    static Reply fetch(const std::string& url, const std::atomic<bool>* cancelled = nullptr,
                       double timeoutSeconds = 60);

private:
    std::string lookupBase_ = Environment::current().storeLookupBaseUrl;
};

}  // namespace platform
