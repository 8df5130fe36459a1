#pragma once
#include <string>

// What an opener sets on the in-app browser before it is shown. The browser
// lives above this layer (the video page opens it for a live signal); it
// derives from this and registers under kStoryboardIdentifier in the main
// storyboard.
struct InAppBrowserParams {
    static constexpr const char* kStoryboardIdentifier = "WebViewController";

    virtual ~InAppBrowserParams() = default;

    // The web address to load.
    std::string URL;
};
