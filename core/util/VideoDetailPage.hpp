#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/ViewController.hpp"

// What an opener sets on the video page before pushing it.
struct VideoPageParams {
    std::string video_id;
    std::string match_id;  // empty for a plain video
    std::string preview_url;
    std::string video_url;
    std::string text;
    std::string tags;
    std::int32_t type = 0;          // ScreenType: 8 video page, 9 match page
    std::int32_t match_status = 0;  // MatchPageStatus: 0 video, -1 finished, 1 upcoming, 2 live
    std::int32_t playType = 0;      // 0 online, 1 a finished download
    // Set when a routed page is pushed over this page while it is visible.
    bool fromRemoteNotification = false;
};

// The video page as the page factory and its callers see it. The page
// itself lives above this layer; it derives from a screen class and from
// this, and registers under kStoryboardIdentifier in the main storyboard.
class VideoDetailPage : public VideoPageParams {
public:
    static constexpr const char* kStoryboardIdentifier = "VideoDetailViewController";

    virtual ~VideoDetailPage() = default;

    // The page as a screen, to push; none if the page is not a screen.
    std::shared_ptr<platform::ui::ViewController> viewController() {
        auto* screen = dynamic_cast<platform::ui::ViewController*>(this);
        return screen ? screen->weak_from_this().lock() : nullptr;
    }
};
