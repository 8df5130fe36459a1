#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {

// The in-app URL router. A route is a pattern of path components, where a
// component ":name" takes any one component as the parameter "name"
// ("/video/:videoID"). A URL's host is its first component, so
// "zvno://video/15" matches "/video/:videoID" with videoID = "15".
// Parameters arrive percent-decoded. Main thread only. Every URL routed is
// recorded until the shared instances reset.
class Router {
public:
    using Parameters = std::map<std::string, std::string>;
    // Answers whether it handled the URL.
    using Handler = std::function<bool(const Parameters&)>;

    static Router& shared();

    // A pattern registered again replaces its earlier handler.
    void addRoute(const std::string& pattern, Handler handler);
    void removeAllRoutes();
    // Tries the routes in the order they were added; the first whose handler
    // answers yes wins. False when none matched or handled it.
    bool routeURL(const std::string& url);

    std::vector<std::string> patterns() const;
    const std::vector<std::string>& routedURLs() const { return routed_; }

private:
    struct Route {
        std::string pattern;
        std::vector<std::string> components;
        Handler handler;
    };
    std::vector<Route> routes_;
    std::vector<std::string> routed_;
};

}  // namespace platform
