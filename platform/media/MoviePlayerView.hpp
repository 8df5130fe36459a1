#pragma once
#include <memory>
#include <string>

#include "platform/ui/Control.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/SmallControls.hpp"
#include "platform/ui/View.hpp"

namespace platform::media {

class MoviePlayer;

// The picture's surface inside the player's view, where the platform's own
// controls take their touches (and where a double tap can be attached).
class MovieSwipableView : public ui::View {
public:
    using ui::View::View;
};

// A movie player's view: the picture's surface and, along its bottom
// edge, the platform's own controls (play or pause, the position as
// text and as a bar). A single tap on the surface shows or hides the
// controls, unless the control style is none. The controls follow the
// player that owns this view and do nothing once it is gone. Main thread only.
class MoviePlayerView : public ui::View {
public:
    // The pictures of the play and pause buttons, and the bar's height.
    static constexpr const char* kPlayImage = "MPPlayButton";
    static constexpr const char* kPauseImage = "MPPauseButton";
    static constexpr double kControlsHeight = 36;

    // A position as the controls show it: "mm:ss" (minutes past 59 go on counting).
    static std::string clockText(double seconds);

    // Made with its surface and controls in place (a view adds its
    // subviews only once it is shared).
    static std::shared_ptr<MoviePlayerView> create();

    const std::shared_ptr<MovieSwipableView>& surface() const { return surface_; }
    const std::shared_ptr<ui::View>& controls() const { return controls_; }
    const std::shared_ptr<ui::Button>& playPauseButton() const { return playPause_; }
    const std::shared_ptr<ui::Label>& positionLabel() const { return position_; }
    bool controlsShown() const { return !controls_->hidden; }
    // Shows or hides the controls, as the single tap does.
    void toggleControls();

    void layoutSubviews() override;

private:
    void setUp();
    // The player whose view this is; none once it is gone.
    MoviePlayer* player() const;
    // Reads the player's state into the controls.
    void refresh();

    std::shared_ptr<MovieSwipableView> surface_;
    std::shared_ptr<ui::View> controls_;
    std::shared_ptr<ui::Button> playPause_;
    std::shared_ptr<ui::Label> position_;
    std::shared_ptr<ui::ProgressView> bar_;
};

}  // namespace platform::media
