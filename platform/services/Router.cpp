/*
 * Matches URLs against path patterns in the order they were added. The part of a URL after "://"
 * has its query and fragment cut off. It and each pattern are split on '/' with empty pieces
 * dropped, then compared component by component. Pattern components written as ":name" become
 * parameters.
 */
#include "platform/services/Router.hpp"

#include <optional>

#include "platform/foundation/SharedInstance.hpp"
#include "platform/foundation/Strings.hpp"

namespace platform {

namespace {

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Doubled, leading or trailing slashes give no empty components: "/video//15/" splits to
    // "video" and "15", and an empty path gives nothing.
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        if (end > pos) out.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// "scheme://host/a/b?x=1#f" -> {"host", "a", "b"}; none without "://".
std::optional<std::vector<std::string>> urlComponents(const std::string& url) {
    auto sep = url.find("://");
    // A URL starting with "://" has no scheme and matches nothing, though it is still recorded.
    if (sep == std::string::npos || sep == 0) return std::nullopt;
    std::string rest = url.substr(sep + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    return split(rest);
}

}  // namespace

Router& Router::shared() { return sharedInstance<Router>(); }

void Router::addRoute(const std::string& pattern, Handler handler) {
    // A replaced pattern moves to the end of the order.
    std::erase_if(routes_, [&](const Route& r) { return r.pattern == pattern; });
    routes_.push_back(Route{pattern, split(pattern), std::move(handler)});
}

void Router::removeAllRoutes() { routes_.clear(); }

bool Router::routeURL(const std::string& url) {
    routed_.push_back(url);
    auto components = urlComponents(url);
    if (!components) return false;
    // A handler may change the routes; walk a copy.
    auto routes = routes_;
    for (const auto& route : routes) {
        if (route.components.size() != components->size()) continue;
        Parameters params;
        bool matches = true;
        for (std::size_t i = 0; i < components->size() && matches; ++i) {
            const auto& want = route.components[i];
            // Decoded after splitting, so "%2F" stays inside one component.
            auto got = strings::percentDecode((*components)[i]);
            if (!want.empty() && want[0] == ':') {
                params[want.substr(1)] = got;
            } else {
                matches = want == got;
            }
        }
        // A matching route whose handler answers no lets later routes try.
        if (matches && route.handler && route.handler(params)) return true;
    }
    return false;
}

std::vector<std::string> Router::patterns() const {
    std::vector<std::string> out;
    for (const auto& r : routes_) out.push_back(r.pattern);
    return out;
}

}  // namespace platform
