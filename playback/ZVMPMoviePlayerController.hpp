#pragma once
#include <memory>

#include "platform/media/MoviePlayer.hpp"
#include "platform/ui/Geometry.hpp"
#include "platform/ui/View.hpp"

// The video page's player: the platform player with a full screen of its
// own. A double tap on the picture turns the player's view a quarter turn
// over the whole application frame (status bar hidden, full-screen
// controls); another brings it back into the page's player area, which is
// `videoHeight` high. Main thread only.
class ZVMPMoviePlayerController : public platform::media::MoviePlayer {
public:
    static constexpr double kAnimationDuration = 0.5;
    static constexpr double kQuarterTurn = 1.5707963267948966;

    // A new player with its double tap attached.
    static std::shared_ptr<ZVMPMoviePlayerController> create();

    bool isVideoFullscreen() const { return isVideoFullscreen_; }
    void setIsVideoFullscreen(bool fullscreen) { isVideoFullscreen_ = fullscreen; }
    double videoHeight() const { return videoHeight_; }
    void setVideoHeight(double height) { videoHeight_ = height; }
    // The opaque background of the page's player area: leaving the own full
    // screen puts the view just above it, behind the page's other views but
    // not behind its own background. Without one the view goes to the back.
    void setBackdropView(const std::shared_ptr<platform::ui::View>& backdrop) { backdrop_ = backdrop; }

    // Attaches a two-tap recogniser to each picture surface of the view.
    void addTwoTapGesture();
    // The recogniser's action: toggles the own full screen.
    void twoTapVideo();
    // Leaves the own full screen, also when not in it.
    void existFullScreen();

private:
    void animateBackIntoPage();
    // Behind the page's views again, in front of the player area's background.
    void placeBehindPage();

    bool isVideoFullscreen_ = false;
    double videoHeight_ = 0;
    std::weak_ptr<platform::ui::View> backdrop_;
};
