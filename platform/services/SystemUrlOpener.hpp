#pragma once
#include <string>
#include <vector>

namespace platform {

// The system's "open this address in another app" (the system browser for
// http and https). It is the application object's opener, so what one
// records the other shows; tests make schemes openable ("googlechrome").
class SystemUrlOpener {
public:
    static SystemUrlOpener& shared();

    bool canOpenURL(const std::string& address) const;
    // Records the address and answers yes when some app handles its scheme.
    bool openURL(const std::string& address);
    const std::vector<std::string>& openedUrls() const;
    void setCanOpenScheme(const std::string& scheme, bool canOpen);
};

}  // namespace platform
