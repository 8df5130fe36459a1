/*
 * Keeps a process-wide override of the web domain in one shared Setting and otherwise derives the
 * domain from the API base address through hostOf; cookieDomainMatches strips a leading dot from
 * both sides and lowercases them before comparing.
 */
#include "core/store/ProductWebDomain.hpp"

#include <memory>

#include "platform/foundation/Environment.hpp"
#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/Strings.hpp"

namespace ProductWebDomain {

namespace {
struct Setting {
    std::optional<std::string> domain;
};
Setting& setting() { return platform::sharedInstance<Setting>(); }

std::string withoutLeadingDot(std::string s) {
    if (!s.empty() && s.front() == '.') s.erase(0, 1);
    return platform::strings::toLower(s);
}
}  // namespace

std::string current() {
    // An override, even an empty string, wins over the API base address; only set(nullopt) returns
    // to the derived host.
    if (auto& d = setting().domain) return *d;
    return hostOf(platform::Environment::current().apiBaseUrl);
}

void set(std::optional<std::string> domain) { setting().domain = std::move(domain); }

bool cookieDomainMatches(const std::string& cookieDomain, const std::string& domain) {
    std::string c = withoutLeadingDot(cookieDomain);
    std::string d = withoutLeadingDot(domain);
    if (c.empty() || d.empty()) return false;
    // Requiring the "." before d keeps "badexample.com" from matching "example.com", while
    // "x.example.com" does.
    return c == d || platform::strings::endsWith(c, "." + d);
}

std::string hostOf(const std::string& url) {
    auto scheme = url.find("://");
    std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
    if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
    return platform::strings::toLower(rest.substr(0, rest.find(':')));
}

}  // namespace ProductWebDomain
